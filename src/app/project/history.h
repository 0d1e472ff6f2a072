#pragma once
// Undo and redo of whole documents. Pages change the document in place and
// know nothing of this: the shell takes checkpoints from time to time, and a
// checkpoint that finds the document changed keeps the previous state.
#include "app/app.h"

namespace quarvel {

// The undo stack keeps at most this many earlier states.
inline constexpr std::size_t UNDO_LIMIT = 50;

// Serialises the document, refreshes the unsaved-changes flag and, when the
// document differs from the last checkpoint, pushes that state on the undo
// stack (dropping the oldest beyond the limit) and empties the redo stack.
void commit_checkpoint(App& app);

// One step back (undo) or forward (redo), with its status text.
void undo_redo(App& app, bool undo);

}  // namespace quarvel
