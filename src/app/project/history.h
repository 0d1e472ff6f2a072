#pragma once
// Undo and redo of whole documents. Pages change the document in place and
// know nothing of this: the shell takes checkpoints from time to time, and a
// checkpoint that finds the document changed keeps the previous state.
#include <chrono>
#include <cstddef>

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

// From this many analyses on, the frames' checkpoints write the document's
// text on a worker thread (a third of a second with 100,000 analyses).
inline constexpr std::size_t CHECKPOINT_WORKER_ANALYSES = 1000;

// A frame's checkpoint compares the document with its copy for about this
// long, on the window's thread alone: on a busy machine a frame that shared
// the work with the workers mostly waited for them to be given a CPU. A large
// document's comparison goes on in the next frames. A document of up to
// CHECKPOINT_ROUND_ANALYSES is compared in one round, within the frame that
// starts the checkpoint; a larger one in rounds of CHECKPOINT_STEP_ANALYSES
// (at least one round a frame), so that a frame stops near its budget. A
// comparison run to its end at once (undo, redo, another project, too many
// restarts) uses all CPUs. The budget leaves room for the stalls of a couple
// of milliseconds that a shared machine puts into any frame now and then.
inline constexpr std::chrono::microseconds CHECKPOINT_FRAME_BUDGET{2000};
inline constexpr std::size_t CHECKPOINT_ROUND_ANALYSES = 16384;
inline constexpr std::size_t CHECKPOINT_STEP_ANALYSES = 4096;
// A comparison that had to begin again this many times, because the document
// may have changed between its frames, is run to its end in one frame.
inline constexpr int CHECKPOINT_RESTARTS_BEFORE_WHOLE = 4;

// Refreshes the unsaved-changes flag and, when the document differs from the
// last checkpoint, pushes that state on the undo stack (dropping the oldest
// beyond the limits) and empties the redo stack. Whether it changed is found
// by comparing with a copy of the document kept since the last checkpoint;
// the text is written only when something changed. A checkpoint still under
// way is finished first.
void commit_checkpoint(App& app);

// The same for the window's frames: a large document is compared with the
// copy over several frames (each takes a part, within CHECKPOINT_FRAME_BUDGET)
// and its text is written on a worker thread; a later frame takes the step
// (finish_checkpoint). A comparison begins again when the document's
// revision moved between its frames, so the step holds the document as it
// was when the comparison ended.
void start_checkpoint(App& app, std::chrono::microseconds budget = CHECKPOINT_FRAME_BUDGET);
// Goes on with a comparison under way for `budget` (all of it when `wait`) and takes the
// step of a checkpoint whose text is ready, waiting for it when `wait`. True
// when no checkpoint is under way any more.
bool finish_checkpoint(App& app, bool wait, std::chrono::microseconds budget = CHECKPOINT_FRAME_BUDGET);
// Runs a comparison under way to its end now (the text is still written on
// a worker): called before another project replaces the document, so that
// the state the comparison began on becomes its step as before.
void end_checkpoint_comparison(App& app);
// Whether a checkpoint's comparison is under way, whose next part a frame
// should take soon.
bool checkpoint_comparing(const App& app);
// Whether a checkpoint is comparing or its text is being written.
bool checkpoint_under_way(const App& app);

// One step back (undo) or forward (redo), with its status text. A step into
// the state of another project shows that project's file and saved text too.
void undo_redo(App& app, bool undo);

// Waits until the history's work on other threads is done (tests and
// benchmarks: the window never waits for it).
void wait_for_history_work(App& app);

}  // namespace quarvel
