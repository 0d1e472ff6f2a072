#pragma once
// A copy of the document as of the last undo checkpoint. With 100,000
// analyses the document's text takes a third of a second to write, too long
// for a frame: the next checkpoint compares the document with this copy
// instead (on all CPUs), copies only the analyses that changed, and when
// anything did, the text is written from the copy on a worker thread while
// the window goes on.
#include <string>

#include "document/doc.h"

namespace quarvel {

struct CheckpointMirror {
  // False until the copy is first made, and after the document was replaced
  // behind its back: then every analysis counts as changed.
  bool valid = false;
  // The text of the document without its analyses, which is compared as the
  // undo snapshot compares it.
  std::string rest_json;
  // The document; its analyses carry no phase suggestions (never saved).
  Doc doc;
};

// Whether an analysis differs from its copy in anything the project text
// holds; numbers compare bit for bit, so that a change the text would show is
// never missed.
bool same_saved_analysis(const SpotRow& a, const SpotRow& b);

// Brings the copy up to the document and tells whether anything the project
// text holds changed since the copy was last made. The document's analyses
// are moved aside and back while its other parts are written.
bool bring_mirror_up_to_date(CheckpointMirror& mirror, Doc& doc);

}  // namespace quarvel
