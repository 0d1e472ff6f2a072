#pragma once
// Undo and redo of whole documents. Pages change the document in place and
// know nothing of this: the shell takes checkpoints from time to time, and a
// checkpoint that finds the document changed keeps the previous state.
#include "app/app.h"

namespace quarvel {

// Input time between two checkpoints at least, in seconds: a burst of edits
// within it becomes one undo step.
inline constexpr double CHECKPOINT_SPACING = 0.5;

// The undo stack keeps at most this many earlier states,
inline constexpr std::size_t UNDO_LIMIT = 50;
// and the two stacks together hold at most this many bytes of text (the oldest
// states go first): a large document's states are large.
inline constexpr std::size_t UNDO_MEMORY_LIMIT = std::size_t{512} << 20;

// The bytes the undo and redo stacks hold: the states' texts and the saved
// texts of the projects they belong to that are not shown.
std::size_t history_bytes(const App& app);
// Drops the oldest undo steps until the stacks hold at most `limit` bytes.
void trim_history(App& app, std::size_t limit);

// Called when another project replaces the shown one, before its file and
// saved text are set: the states taken so far keep the file and saved text of
// the project they belong to. Leaves both empty.
void begin_other_project(App& app);

// Serialises the document, refreshes the unsaved-changes flag and, when the
// document differs from the last checkpoint, pushes that state on the undo
// stack (dropping the oldest beyond the limits) and empties the redo stack.
void commit_checkpoint(App& app);

// One step back (undo) or forward (redo), with its status text. A step into
// the state of another project shows that project's file and saved text too.
void undo_redo(App& app, bool undo);

}  // namespace quarvel
