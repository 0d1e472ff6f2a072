#include "app/project/history.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "app/project/checkpoint_mirror.h"
#include "app/project/undo_preparation.h"
#include "app/toolkit/toolkit.h"
#include "core/workers.h"
#include "document/doc_json.h"

namespace quarvel {

// A document's text as a checkpoint wrote it (none when nothing changed),
// and the text of the state before, handed to the worker that compares the
// two and the new state's text with the saved text.
struct CheckpointText {
  std::string json;
  std::string before;
  bool differs = true;
  bool failed = false;  // the text could not be written (out of memory)
  // The saved text the new state's text was compared with, when it was, and
  // whether the two are the same.
  bool compared = false;
  SavedText saved;
  bool same_as_saved = false;
};

// What a step lets go of, given back on a worker thread: freeing the tens of
// megabytes of a large document's text takes milliseconds.
struct Leftovers {
  std::vector<UndoStep> states;
  std::string text;
  SavedText saved;
};

// One thread kept for the checkpoints' work off the frame, which runs its
// jobs in the order given. A thread started for each job would be joined by
// the frame that takes its result: on a busy machine the frame then waited
// until the system ran the thread's last steps, and started each thread anew.
class HistoryThread {
 public:
  HistoryThread() = default;
  HistoryThread(const HistoryThread&) = delete;
  HistoryThread& operator=(const HistoryThread&) = delete;
  // Runs the jobs still waiting, then ends the thread.
  ~HistoryThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Queues `job`; false when no thread was to be had (the job is not run).
  bool post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { serve(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    jobs_.push_back(std::move(job));
    wake_.notify_all();
    return true;
  }

  // Returns once every job queued so far has run.
  void wait_until_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      job();
      job = nullptr;  // what the job holds is let go of here, off the frame
      lock.lock();
      busy_ = false;
      if (jobs_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

struct CheckpointWork {
  std::shared_ptr<CheckpointMirror> mirror = std::make_shared<CheckpointMirror>();
  // The text of the mirrored document being written, and the project shown
  // when the checkpoint began, whose state it is.
  std::future<CheckpointText> text;
  std::shared_ptr<ProjectFileState> project;
  // Whether the last state's text (App.snapshot) is the saved text with this
  // number: while neither changes, a checkpoint that finds nothing changed
  // keeps the unsaved mark without comparing the two again.
  std::optional<std::uint64_t> snapshot_saved_id;
  bool snapshot_same_as_saved = false;
  // A comparison with the copy that frames take a part of each: the
  // document's revision when its pass began, and how often it began again
  // because the document may have changed in between.
  bool comparing = false;
  std::uint64_t compared_revision = 0;
  int restarts = 0;
  // The room of a text let go of (a state dropped from the stacks, or a text
  // written again unchanged), kept for the next text: given back to the
  // system, a large document's tens of megabytes are unmapped, and that holds
  // up the window's thread for milliseconds while it compares, whichever
  // thread unmaps. Only the history thread's jobs touch it.
  std::shared_ptr<std::string> spare_room = std::make_shared<std::string>();
  // Writes the texts and frees what steps let go of. Its jobs hold what they
  // use by shared pointer; it ends before the members above go.
  HistoryThread thread;
  // The states undo and redo would bring back next, being made ready (last,
  // so that its threads, which read the stacks' texts, stop first).
  UndoPreparation prepared;
};

namespace {

CheckpointWork& work_of(App& app) {
  if (!app.checkpoint_work) app.checkpoint_work = std::make_shared<CheckpointWork>();
  return *app.checkpoint_work;
}


// Moves the oldest undo steps to `dropped` until the stacks hold at most
// `limit` bytes.
void trim_into(App& app, std::size_t limit, std::vector<UndoStep>& dropped) {
  // A few dozen steps at most: counting afresh after each drop is cheap.
  while (!app.undo.empty() && history_bytes(app) > limit) {
    dropped.push_back(std::move(app.undo.front()));
    app.undo.erase(app.undo.begin());
  }
}

// Keeps the largest room of the texts let go of in `spare` (the room kept
// before goes if it is smaller).
void keep_largest_room(Leftovers& leftovers, std::string& spare) {
  const auto keep = [&spare](std::string& text) {
    if (text.capacity() > spare.capacity()) spare.swap(text);
  };
  keep(leftovers.text);
  for (UndoStep& state : leftovers.states) keep(state.json);
}

void free_on_worker(CheckpointWork& work, Leftovers leftovers) {
  if (leftovers.states.empty() && leftovers.text.empty() && leftovers.saved.empty()) return;
  // Held by shared pointer, moved into the job: only the job holds them, so
  // they are freed on the thread, or here when no thread is to be had.
  auto held = std::make_shared<Leftovers>(std::move(leftovers));
  work.thread.post([held = std::move(held), spare = work.spare_room]() mutable {
    keep_largest_room(*held, *spare);
    held.reset();
  });
}

// Runs `job`, which gives the text of a checkpoint's step, on a worker thread
// that wakes the window when it is done; a later frame takes the step. False
// when no thread was to be had (the job did not run; what it holds by
// shared pointer is untouched).
template <class Job>
bool run_on_worker(CheckpointWork& work, Job job) {
  auto task = std::make_shared<std::packaged_task<CheckpointText()>>(std::move(job));
  std::future<CheckpointText> text = task->get_future();
  // The text is ready before the window is woken to take it.
  if (!work.thread.post([task = std::move(task)] {
        (*task)();
        request_repaint_from_any_thread();
      }))
    return false;
  work.text = std::move(text);
  return true;
}

// The text of the state a step records: the one written when it differs from
// the state before, else that one.
const std::string& state_text(const CheckpointText& text) { return text.differs ? text.json : text.before; }

// Compares the state's text with the saved text. On the worker thread one
// CPU does it: the CPUs' shared workers stay free for the frames meanwhile.
void compare_with_saved(CheckpointText& text, SavedText saved, bool all_cpus) {
  if (text.failed) return;
  text.same_as_saved = all_cpus ? same_bytes_on_all_cpus(state_text(text), saved.text()) : state_text(text) == saved.text();
  text.saved = std::move(saved);
  text.compared = true;
}

// Whether a step's state still has to be compared with the saved text: it
// was not, or the saved text was replaced since (a save or another project
// opened while the worker wrote).
bool needs_saved_comparison(const App& app, const CheckpointText& text) {
  return !text.failed && (!text.compared || text.saved.id() != app.saved_json.id());
}

// Writes the mirrored document's text, in `room` when it fits, and compares
// it with the state before.
CheckpointText write_text(const CheckpointMirror& mirror, std::string before, std::string room = {}) {
  CheckpointText text;
  text.before = std::move(before);
  text.json = std::move(room);
  try {
    doc_to_json(mirror.doc, text.json);
    text.differs = text.json != text.before;
  } catch (const std::exception&) {
    text.failed = true;
  }
  return text;
}

// A state whose document did not change: its text is the state before's.
CheckpointText unchanged_text(std::string before) {
  CheckpointText text;
  text.before = std::move(before);
  text.differs = false;
  return text;
}

// The unsaved mark of the last state, whose text is (or is not: `same`) the
// saved text numbered `saved_id`.
void mark_dirty(App& app, std::uint64_t saved_id, bool same) {
  app.dirty = !same;
  CheckpointWork& work = work_of(app);
  work.snapshot_saved_id = saved_id;
  work.snapshot_same_as_saved = same;
}

// The step of a checkpoint whose text of the document is ready: the state
// before goes on the undo stack when the text differs from it.
void take_step(App& app, CheckpointText text, std::shared_ptr<ProjectFileState> project) {
  CheckpointWork& work = work_of(app);
  work.prepared.release_texts();  // the stacks' texts may be let go of
  if (text.failed) {
    app.snapshot = std::move(text.before);
    // The next checkpoint compares everything again.
    work.mirror->valid = false;
    app.checkpoint_pending = true;
    return;
  }
  Leftovers leftovers;
  if (needs_saved_comparison(app, text)) {
    leftovers.saved = std::move(text.saved);
    compare_with_saved(text, app.saved_json, true);
  }
  mark_dirty(app, text.saved.id(), text.same_as_saved);
  app.snapshot = std::move(text.before);
  if (text.differs) {
    if (!app.snapshot.empty()) {
      const std::size_t over = app.undo.size() >= UNDO_LIMIT ? app.undo.size() - (UNDO_LIMIT - 1) : 0;
      for (std::size_t i = 0; i < over; ++i) leftovers.states.push_back(std::move(app.undo[i]));
      app.undo.erase(app.undo.begin(), app.undo.begin() + static_cast<std::ptrdiff_t>(over));
      app.undo.emplace_back(std::move(app.snapshot), app.snapshot_project);
      for (UndoStep& step : app.redo) leftovers.states.push_back(std::move(step));
      app.redo.clear();
      trim_into(app, UNDO_MEMORY_LIMIT, leftovers.states);
    }
    app.snapshot = std::move(text.json);
  } else {
    leftovers.text = std::move(text.json);  // the same text once more, or none
  }
  free_on_worker(work, std::move(leftovers));
  // The state recorded now is the project's shown when the checkpoint began,
  // even when an opened file held the very same document.
  app.snapshot_project = std::move(project);
}

// Ends a comparison whose analyses were all compared. When anything changed,
// the text is written and the step taken; either way the state's text is
// compared with the saved text, unless neither changed since they last were.
// With `on_worker` and a large document both happen on a worker.
void conclude_comparison(App& app, bool on_worker) {
  CheckpointWork& work = work_of(app);
  work.comparing = false;
  const bool changed = end_mirror_pass(*work.mirror);
  if (!changed && work.snapshot_saved_id == app.saved_json.id()) {
    app.dirty = !work.snapshot_same_as_saved;
    app.snapshot_project = app.project_state;
    return;
  }
  // The state before stays with the worker until the step is taken: nothing
  // else reads it meanwhile (undo finishes the checkpoint first).
  auto before = std::make_shared<std::string>(std::move(app.snapshot));
  if (on_worker && app.doc.spots.size() >= CHECKPOINT_WORKER_ANALYSES) {
    const bool started =
        run_on_worker(work, [mirror = work.mirror, before, changed, saved = app.saved_json,
                             spare = work.spare_room]() mutable {
          CheckpointText text = changed ? write_text(*mirror, std::move(*before), std::exchange(*spare, {}))
                                        : unchanged_text(std::move(*before));
          compare_with_saved(text, std::move(saved), false);
          return text;
        });
    if (started) {
      work.project = app.project_state;
      return;
    }
  }
  take_step(app, changed ? write_text(*work.mirror, std::move(*before)) : unchanged_text(std::move(*before)),
            app.project_state);
}

void begin_comparison(App& app) {
  CheckpointWork& work = work_of(app);
  work.comparing = true;
  work.restarts = 0;
  work.compared_revision = app.doc_revision;
  begin_mirror_pass(*work.mirror, app.doc);
}

using Clock = std::chrono::steady_clock;

// Goes on with the comparison under way for about `budget` (at least one
// round of analyses), or to its end when `budget` is none. True when all
// analyses are compared. When the document may have changed since the pass
// began (its revision moved, or its number of analyses did), what was
// compared may be out of date: the pass begins again, and after a few such
// restarts it is run to its end at once, so that edits on every frame cannot
// hold the step back for ever.
bool compare_for(App& app, std::optional<Clock::duration> budget) {
  const Clock::time_point start = Clock::now();
  CheckpointWork& work = work_of(app);
  CheckpointMirror& mirror = *work.mirror;
  if (app.doc_revision != work.compared_revision || mirror.doc.spots.size() != app.doc.spots.size()) {
    ++work.restarts;
    work.compared_revision = app.doc_revision;
    begin_mirror_pass(mirror, app.doc);
  }
  if (work.restarts > CHECKPOINT_RESTARTS_BEFORE_WHOLE) budget.reset();
  const std::size_t count = app.doc.spots.size();
  const std::size_t round = count <= CHECKPOINT_ROUND_ANALYSES ? CHECKPOINT_ROUND_ANALYSES : CHECKPOINT_STEP_ANALYSES;
  while (mirror.compared < count) {
    const Clock::time_point round_start = Clock::now();
    mirror_analyses(mirror, app.doc, budget ? mirror.compared + round : count, !budget);
    if (!budget) continue;
    // Stop before a round that would likely end past the budget.
    const Clock::time_point now = Clock::now();
    if ((now - start) + (now - round_start) > *budget) break;
  }
  return mirror.compared >= count;
}

// Shows the project a step belongs to: the shown project's file and saved
// text are parked in its state object, the step's project's taken out of its.
void show_project_of(App& app, const std::shared_ptr<ProjectFileState>& target) {
  if (!target || target == app.project_state) return;
  app.project_state->file = std::exchange(app.current_file, std::move(target->file));
  app.project_state->saved_json = std::exchange(app.saved_json, std::move(target->saved_json));
  target->file.reset();
  target->saved_json.clear();
  app.project_state = target;
}

// Makes ready the states the next undo and redo would bring back, the next
// one in the direction of the last step first.
void prepare_next_steps(App& app, bool undo_first) {
  std::vector<const std::string*> texts;
  const std::vector<UndoStep>* stacks[2] = {&app.undo, &app.redo};
  if (!undo_first) std::swap(stacks[0], stacks[1]);
  for (const std::vector<UndoStep>* stack : stacks)
    if (!stack->empty()) texts.push_back(&stack->back().json);
  work_of(app).prepared.prepare(texts);
}

}  // namespace

std::size_t history_bytes(const App& app) {
  std::size_t bytes = 0;
  std::vector<const ProjectFileState*> counted;
  for (const std::vector<UndoStep>* stack : {&app.undo, &app.redo}) {
    for (const UndoStep& step : *stack) {
      bytes += step.json.size();
      const ProjectFileState* project = step.project.get();
      if (!project || project == app.project_state.get() || std::ranges::find(counted, project) != counted.end()) continue;
      counted.push_back(project);
      bytes += project->saved_json.size();
    }
  }
  return bytes;
}

void trim_history(App& app, std::size_t limit) {
  work_of(app).prepared.release_texts();
  std::vector<UndoStep> dropped;
  trim_into(app, limit, dropped);
}

void begin_other_project(App& app) {
  // A project no state refers to any more is forgotten.
  if (app.project_state.use_count() > 1) {
    app.project_state->file = std::move(app.current_file);
    app.project_state->saved_json = std::move(app.saved_json);
  }
  app.current_file.reset();
  app.saved_json.clear();
  app.project_state = std::make_shared<ProjectFileState>();
}

bool checkpoint_comparing(const App& app) { return app.checkpoint_work && app.checkpoint_work->comparing; }

bool checkpoint_under_way(const App& app) {
  return app.checkpoint_work && (app.checkpoint_work->comparing || app.checkpoint_work->text.valid());
}

bool finish_checkpoint(App& app, bool wait, std::chrono::microseconds budget) {
  if (!app.checkpoint_work) return true;
  CheckpointWork& work = *app.checkpoint_work;
  if (work.comparing) {
    if (!compare_for(app, wait ? std::nullopt : std::optional<Clock::duration>(budget))) return false;
    conclude_comparison(app, true);
  }
  if (!work.text.valid()) return true;
  if (!wait && work.text.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  auto text = std::make_shared<CheckpointText>(work.text.get());
  // The saved text was replaced while the worker wrote: the frames wait for
  // another comparison on a worker.
  if (!wait && needs_saved_comparison(app, *text) &&
      run_on_worker(work, [text, saved = app.saved_json]() mutable {
        compare_with_saved(*text, std::move(saved), false);
        return std::move(*text);
      }))
    return false;
  // Nothing is read ahead after an edit's step: copying a large document's
  // texts for it would hold the next step's frame, and edits come far more
  // often than undo. Reading ahead starts with the first undo or redo.
  take_step(app, std::move(*text), std::exchange(work.project, {}));
  return true;
}

void end_checkpoint_comparison(App& app) {
  if (!checkpoint_comparing(app)) return;
  compare_for(app, std::nullopt);
  conclude_comparison(app, true);
}

void start_checkpoint(App& app, std::chrono::microseconds budget) {
  // A comparison under way takes in the document as it is when it ends.
  if (checkpoint_comparing(app)) {
    finish_checkpoint(app, false, budget);
    return;
  }
  if (!finish_checkpoint(app, false)) return;
  begin_comparison(app);
  if (compare_for(app, budget)) conclude_comparison(app, true);
}

void commit_checkpoint(App& app) {
  finish_checkpoint(app, true);
  begin_comparison(app);
  compare_for(app, std::nullopt);
  conclude_comparison(app, false);
}

void undo_redo(App& app, bool undo) {
  CheckpointWork& work = work_of(app);
  commit_checkpoint(app);
  // The checkpoint's step may have begun reading ahead: the stacks' texts
  // are let go of below.
  work.prepared.release_texts();
  std::vector<UndoStep>& source = undo ? app.undo : app.redo;
  std::vector<UndoStep>& other = undo ? app.redo : app.undo;
  if (source.empty()) {
    app.status = undo ? "Nothing to undo." : "Nothing to redo.";
    return;
  }
  UndoStep taken = std::move(source.back());
  source.pop_back();
  // The state read ahead on another thread, or read now.
  std::optional<PreparedState> prepared = work.prepared.take(taken.json);
  std::optional<Doc> doc;
  if (prepared) {
    doc = std::move(prepared->doc);
  } else if (auto read = doc_from_json_str(taken.json)) {
    doc = std::move(*read);
    refresh_suggestions(doc->spots, 0, doc->spots.size());
  }
  if (!doc) {
    // A state that no longer reads is dropped; the document stays.
    prepare_next_steps(app, undo);
    return;
  }
  other.emplace_back(std::move(app.snapshot), app.snapshot_project);
  app.snapshot = std::move(taken.json);
  app.snapshot_project = taken.project ? taken.project : app.project_state;
  show_project_of(app, app.snapshot_project);
  // The scan rotations are read from the files beside the pictures now, as
  // when a project is opened.
  refresh_image_rotations(doc->images);
  Doc left = std::exchange(app.doc, std::move(*doc));
  // The copy the checkpoints compare with becomes the state brought back.
  std::shared_ptr<CheckpointMirror> mirror_left;
  if (prepared) {
    // Its analyses were copied from the very document brought back.
    mirror_left = std::exchange(work.mirror, std::make_shared<CheckpointMirror>(std::move(prepared->mirror)));
    bring_mirror_rest_up_to_date(*work.mirror, app.doc);
  } else {
    CheckpointMirror& mirror = *work.mirror;
    mirror.valid = false;
    bring_mirror_up_to_date(mirror, app.doc);
  }
  work.prepared.free_later(std::move(left), std::move(mirror_left));
  note_document_changed(app);
  app.selection.clear();
  mark_dirty(app, app.saved_json.id(), app.snapshot == app.saved_json.text());
  app.status = undo ? "Undone. Ctrl+Y brings it back." : "Redone.";
  prepare_next_steps(app, undo);
}

void wait_for_history_work(App& app) {
  finish_checkpoint(app, true);
  CheckpointWork& work = work_of(app);
  work.thread.wait_until_idle();
  work.prepared.wait_until_idle();
}

}  // namespace quarvel
