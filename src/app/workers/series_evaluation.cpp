/*
 * Evaluates queued series jobs on one background thread that the first submit starts. The worker
 * takes a job, then alternates between publishing progress under the lock and evaluating one run
 * without it, and moves the job with its runs to the finished list that take_finished empties. A
 * cancel or shutdown raises stop for the run in hand and advances the generation, by which the
 * worker knows to drop the job.
 */
#include "app/workers/series_evaluation.h"

#include "app/toolkit/toolkit.h"

namespace quarvel {

struct SeriesEvaluation::Shared {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<SeriesJob> waiting;
  std::vector<FinishedSeriesJob> finished;
  std::optional<SeriesProgress> progress;
  // Raised by cancel and on shutdown; read by the Monte Carlo draws.
  std::atomic<bool> stop{false};
  // Counts cancels: a job taken before the last cancel is dropped when done.
  std::uint64_t generation = 0;
  bool running = false;  // the worker holds a job
  bool quit = false;
  std::thread thread;

  // Every change of the queues, the progress and the generation happens under
  // the lock; only the evaluation itself runs without it.
  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return quit || !waiting.empty(); });
      if (quit) return;
      SeriesJob job = std::move(waiting.front());
      waiting.pop_front();
      const std::uint64_t taken_in = generation;
      stop = false;
      running = true;
      std::vector<SeriesRun> runs;
      const auto& pairs = job.content.runs;
      // The generation is read under the lock here, so a cancel takes effect between two runs as
      // well as inside one through stop. A job without runs skips the loop and finishes with an
      // empty list.
      for (std::size_t i = 0; i < pairs.size() && generation == taken_in; ++i) {
        progress = SeriesProgress{series_run_label(pairs[i].second, path_file_name(pairs[i].first)), i + 1,
                                  pairs.size(), job.content.name, waiting.size()};
        lock.unlock();
        request_repaint_from_any_thread();
        runs.push_back(make_series_run(pairs[i].first, pairs[i].second, &stop));
        lock.lock();
      }
      running = false;
      progress.reset();
      // The job is moved only now, because pairs refers into it until the loop ends. After a
      // cancel the runs gathered so far are simply discarded.
      if (generation == taken_in) finished.push_back({std::move(job), std::move(runs)});
      lock.unlock();
      request_repaint_from_any_thread();
      lock.lock();
    }
  }
};

SeriesEvaluation::SeriesEvaluation() : shared_(std::make_unique<Shared>()) {}

SeriesEvaluation::SeriesEvaluation(SeriesEvaluation&&) noexcept = default;
SeriesEvaluation& SeriesEvaluation::operator=(SeriesEvaluation&& other) noexcept {
  if (this != &other) {
    // The old worker is stopped and joined when this local is destroyed; overwriting shared_
    // directly would destroy a joinable thread and terminate the program.
    SeriesEvaluation gone(std::move(*this));
    shared_ = std::move(other.shared_);
  }
  return *this;
}

SeriesEvaluation::~SeriesEvaluation() {
  if (!shared_ || !shared_->thread.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
    shared_->stop = true;
    ++shared_->generation;
  }
  shared_->wake.notify_all();
  shared_->thread.join();
}

void SeriesEvaluation::submit(SeriesJob job) {
  if (!shared_) shared_ = std::make_unique<Shared>();
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    s.waiting.push_back(std::move(job));
    if (!s.thread.joinable()) s.thread = std::thread([&s] { s.work(); });
  }
  s.wake.notify_one();
}

std::vector<FinishedSeriesJob> SeriesEvaluation::take_finished() {
  if (!shared_) return {};
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->finished, {});
}

std::optional<SeriesProgress> SeriesEvaluation::progress() const {
  if (!shared_) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  return shared_->progress;
}

bool SeriesEvaluation::busy() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  // Progress is tested instead of running: cancel clears it, so this turns false at once even if
  // the worker is still leaving the cancelled run.
  return shared_->progress || !shared_->waiting.empty() || !shared_->finished.empty();
}

void SeriesEvaluation::cancel() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->waiting.clear();
  shared_->finished.clear();
  shared_->progress.reset();
  ++shared_->generation;
  if (shared_->running) shared_->stop = true;
}

}  // namespace quarvel
