#pragma once
// The fixed sentences that tell the user how an analysis relates to an image.
#include <string_view>

#include "core/instruments/image.h"

namespace quarvel {

std::string_view evidence_text(SpotImageEvidence evidence);

}  // namespace quarvel
