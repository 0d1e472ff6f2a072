#pragma once
// A copy of the document as of the last undo checkpoint. With 100,000
// analyses the document's text takes a third of a second to write, too long
// for a frame: the next checkpoint compares the document with this copy
// instead (on all CPUs), copies only the analyses that changed, and when
// anything did, the text is written from the copy on a worker thread while
// the window goes on. Comparing 100,000 analyses still takes longer than a
// frame may, so a comparison runs in passes that frames take a part of each.
#include <cstddef>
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
  // The pass under way: the analyses before `compared` are up to date, and
  // whether anything was found changed since the pass first began. A pass
  // begun again keeps that: what was copied before is no longer the state
  // before.
  std::size_t compared = 0;
  bool pass_changed = false;
};

// Whether an analysis differs from its copy in anything the project text
// holds; numbers compare bit for bit, so that a change the text would show is
// never missed.
bool same_saved_analysis(const SpotRow& a, const SpotRow& b);

// Begins a pass (again): brings the parts of the document other than its
// analyses and the number of analyses up to date; no analysis is compared yet.
// The document's analyses are moved aside and back while its other parts are
// written.
void begin_mirror_pass(CheckpointMirror& mirror, Doc& doc);
// Compares and copies the analyses from `mirror.compared` up to `end` (at most
// the number of analyses), on all CPUs or on the calling thread alone. The
// document must have as many analyses as when the pass began.
void mirror_analyses(CheckpointMirror& mirror, const Doc& doc, std::size_t end, bool all_cpus = true);
// Ends a pass whose analyses were all compared: whether anything the project
// text holds changed since the copy was last made.
bool end_mirror_pass(CheckpointMirror& mirror);

// Brings a copy whose analyses are known to be the document's (copied from it
// since it last changed) up to date in its other parts, without comparing the
// analyses.
void bring_mirror_rest_up_to_date(CheckpointMirror& mirror, Doc& doc);

// A whole pass at once: brings the copy up to the document and tells whether
// anything the project text holds changed since the copy was last made.
bool bring_mirror_up_to_date(CheckpointMirror& mirror, Doc& doc);

}  // namespace quarvel
