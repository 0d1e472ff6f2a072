/*
 * Maps each kind of evidence linking an analysis to an image to one fixed sentence, returned as a
 * view of a string literal, so it stays valid without an owner.
 */
#include "core/checks/evidence_text.h"

namespace quarvel {

std::string_view evidence_text(SpotImageEvidence evidence) {
  switch (evidence) {
    case SpotImageEvidence::LinkedInside:
      return "explicit acquisition link; inside calibrated field";
    case SpotImageEvidence::Inside:
      return "inside calibrated field; no explicit link";
    case SpotImageEvidence::LinkedOutside:
      return "conflict: explicit link but outside calibrated field";
    case SpotImageEvidence::InsideOtherSession:
      return "inside field by coordinates, but analysed more than 12 hours from the image (likely another mount)";
    case SpotImageEvidence::Outside:
      return "outside field";
    case SpotImageEvidence::NoMetadata:
      return "insufficient metadata: no stage position";
  }
  // Reached only by a value that none of the cases names.
  return "";
}

}  // namespace quarvel
