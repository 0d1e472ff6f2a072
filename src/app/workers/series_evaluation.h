#pragma once
// Evaluating the runs of a series off the UI thread. Each picked, dropped or
// named file (and each "Add the open project") becomes a job; one worker
// thread evaluates the jobs in the order they came, run by run, with their
// Monte Carlo draws, while the window goes on drawing. A finished job is
// handed back whole, so its runs enter the series together and in order; a
// cancelled one never reaches it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "exports/series_file.h"

namespace quarvel {

struct SeriesJob {
  SeriesPickContent content;
  // Whether the status line reports the outcome ("Add the open project" does not).
  bool report = true;
};

struct FinishedSeriesJob {
  SeriesJob job;
  std::vector<SeriesRun> runs;  // one per entry of job.content.runs, in order
};

struct SeriesProgress {
  std::string label;    // the run being evaluated
  std::size_t run = 0;  // its position in its job, from 1
  std::size_t runs = 0;
  std::string name;     // the file it came from
  std::size_t waiting = 0;  // jobs after this one
};

class SeriesEvaluation {
 public:
  SeriesEvaluation();
  ~SeriesEvaluation();  // stops the work and waits for the thread
  SeriesEvaluation(SeriesEvaluation&&) noexcept;
  SeriesEvaluation& operator=(SeriesEvaluation&&) noexcept;

  void submit(SeriesJob job);
  // Jobs finished since the last call, in the order they were submitted.
  std::vector<FinishedSeriesJob> take_finished();
  // The run being evaluated; none while idle.
  std::optional<SeriesProgress> progress() const;
  // True from a submit until its job is finished and taken, or cancelled.
  bool busy() const;
  // Drops every waiting and finished job and stops the running one; nothing
  // of them is handed back.
  void cancel();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace quarvel
