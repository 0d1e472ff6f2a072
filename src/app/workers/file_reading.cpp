/*
 * Turns queued file jobs into finished outcomes on one background thread. submit puts a job in a
 * mutex-guarded queue and starts the thread at the first one; work takes the front job, lets
 * run_file_read_job do the long part unlocked, and stores the outcome for take_finished to
 * collect. Two signals carry a cancel: the stop flag makes the running job end early, and the
 * generation count tells the worker that its outcome and late progress reports no longer count.
 * Outcomes given back through free_later are destroyed on the same thread.
 */
#include "app/workers/file_reading.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "app/app.h"
#include "app/toolkit/toolkit.h"
#include "document/add_records.h"
#include "document/doc_json.h"
#include "platform/file_read.h"
#include "platform/session_folder.h"

namespace quarvel {
namespace {

// Rows are prepared in blocks, so progress moves and a cancel is heard soon.
constexpr std::size_t ROWS_PER_BLOCK = 4096;

std::string base_name(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string suggesting_text(std::size_t count) {
  return "Suggesting phases for " + std::to_string(count) + (count == 1 ? " analysis" : " analyses");
}

// What the status line says of a job before it reports anything itself.
std::string first_text(const FileReadJob& job) {
  if (job.kind == FileReadJob::Kind::TableAnalyses) return suggesting_text(job.spots.size());
  return "Reading " + base_name(job.path);
}

using Report = std::function<void(const std::string&, double)>;

// Works block by block with a report before each: 10000 spots make blocks from 0, 4096 and 8192,
// reported as 0, 0.4096 and 0.8192, the last holding 1808 spots. Once stop is raised the rows may
// be incomplete; without spots there are no rows and no report.
std::vector<SpotRow> rows_in_blocks(std::vector<Spot> spots, const std::atomic<bool>& stop, const Report& report) {
  const std::string text = suggesting_text(spots.size());
  std::vector<SpotRow> rows;
  rows.reserve(spots.size());
  for (std::size_t begin = 0; begin < spots.size() && !stop; begin += ROWS_PER_BLOCK) {
    report(text, static_cast<double>(begin) / static_cast<double>(spots.size()));
    const std::size_t end = std::min(spots.size(), begin + ROWS_PER_BLOCK);
    // Moving the elements out leaves spots at its full length, so the size used for the bounds and
    // the fraction stays right.
    std::vector<Spot> block(std::make_move_iterator(spots.begin() + static_cast<std::ptrdiff_t>(begin)),
                            std::make_move_iterator(spots.begin() + static_cast<std::ptrdiff_t>(end)));
    for (SpotRow& row : new_analysis_rows(std::move(block), &stop)) rows.push_back(std::move(row));
  }
  return rows;
}

// The bytes of the job's file: those it came with, else read now.
Result<std::vector<std::uint8_t>> job_bytes(FileReadJob& job) {
  if (!job.bytes.empty()) return std::move(job.bytes);
  auto text = read_regular_file(job.path);
  if (!text) return Error{text.error()};
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace

std::string file_read_progress_text(const FileReadProgress& progress) {
  std::string text = progress.text;
  if (progress.fraction >= 0.0) {
    // Rounded down, so 0.4096 shows as 40 % and 0.999 as 99 %; 100 % needs the full fraction.
    text += ": " + std::to_string(static_cast<int>(std::floor(std::clamp(progress.fraction, 0.0, 1.0) * 100.0))) + " %";
  } else {
    text += "...";
  }
  if (progress.waiting > 0) text += " (" + std::to_string(progress.waiting) + " more waiting)";
  return text;
}

// Sets kind, path and document_when_asked first, then the fields that belong to the job's kind. A
// stop can leave those fields absent or partly filled, so a caller that raised it has to discard
// the outcome, as work does by comparing generations.
FileReadOutcome run_file_read_job(FileReadJob job, const std::atomic<bool>& stop, const Report& report) {
  FileReadOutcome out;
  out.kind = job.kind;
  out.path = job.path;
  out.document_when_asked = std::move(job.document_when_asked);
  const std::string name = base_name(job.path);
  switch (job.kind) {
    case FileReadJob::Kind::Table: {
      report("Reading " + name, -1.0);
      auto bytes = job_bytes(job);
      if (stop) break;
      if (!bytes) {
        out.table = Error{"Cannot read " + name + ": " + bytes.error()};
        break;
      }
      const std::string text = "Reading the analyses of " + name;
      report(text, 0.0);
      TableReadControl control;
      control.cancel = &stop;
      control.progress = [&](double fraction) { report(text, fraction); };
      out.table = read_table_file(job.path, *bytes, control);
      if (stop) out.table.reset();
      break;
    }
    case FileReadJob::Kind::SessionFolder: {
      report("Reading the session folder " + name, -1.0);
      std::vector<Spot> spots;
      import_session_folder(job.path, spots, out.images);
      if (stop) break;
      out.analyses = prepare_analyses(rows_in_blocks(std::move(spots), stop, report), job.held_analyses);
      break;
    }
    case FileReadJob::Kind::TableAnalyses:
      out.analyses = prepare_analyses(rows_in_blocks(std::move(job.spots), stop, report), job.held_analyses);
      break;
    case FileReadJob::Kind::Project: {
      report("Reading " + name, -1.0);
      auto bytes = job_bytes(job);
      if (stop) break;
      if (!bytes) {
        // A file that cannot be read is reported here; content that was read but not understood
        // travels as the error inside doc.
        out.unreadable = bytes.error();
        break;
      }
      auto doc = doc_from_json_bytes(std::span<const std::uint8_t>(*bytes));
      *bytes = {};
      if (doc) {
        const std::string text = suggesting_text(doc->spots.size());
        for (std::size_t begin = 0; begin < doc->spots.size() && !stop; begin += ROWS_PER_BLOCK) {
          report(text, static_cast<double>(begin) / static_cast<double>(doc->spots.size()));
          refresh_suggestions(doc->spots, begin, begin + ROWS_PER_BLOCK);
        }
        refresh_image_rotations(doc->images);
      }
      out.doc = std::move(doc);
      break;
    }
  }
  return out;
}

// The worker holds a reference to this heap object, not to the FileReading, so a FileReading can
// be moved while the thread runs. The mutex guards the queues, progress, flags and generation;
// stop is atomic because the running job reads it without the lock.
struct FileReading::Shared {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;  // a job finished or was dropped
  std::deque<FileReadJob> waiting;
  std::vector<FileReadOutcome> finished;
  std::vector<FileReadOutcome> spent;  // to be freed
  std::optional<FileReadProgress> progress;
  // Raised by cancel and on shutdown; read by the job between its steps.
  std::atomic<bool> stop{false};
  // Counts cancels: a job taken before the last cancel is dropped when done.
  std::uint64_t generation = 0;
  bool running = false;
  bool held = false;
  bool submitted = false;  // since the last take_finished
  bool quit = false;
  std::thread thread;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      // Quit is tested first, so jobs still waiting at shutdown are never begun. Spent outcomes
      // wake the thread even while jobs are held.
      wake.wait(lock, [this] { return quit || !spent.empty() || (!held && !waiting.empty()); });
      if (quit) return;
      if (!spent.empty()) {
        std::vector<FileReadOutcome> freed = std::exchange(spent, {});
        lock.unlock();
        freed.clear();
        lock.lock();
        continue;
      }
      FileReadJob job = std::move(waiting.front());
      waiting.pop_front();
      const std::uint64_t taken_in = generation;
      // An earlier cancel may have left stop raised. It is cleared under the same lock that sets
      // running, so a later cancel finds running set and raises it again.
      stop = false;
      running = true;
      progress = FileReadProgress{first_text(job), -1.0, waiting.size()};
      lock.unlock();
      const auto report = [this, taken_in](const std::string& text, double fraction) {
        {
          std::lock_guard guard(mutex);
          // After a cancel the old job may still report; without this test its text would bring
          // back the progress that cancel cleared.
          if (generation != taken_in) return;
          progress = FileReadProgress{text, fraction, waiting.size()};
        }
        request_repaint_from_any_thread();
      };
      // Nothing is allocated or freed while the lock is held, so a frame
      // asking for progress never waits: after a large job even a small
      // allocation may first tidy the whole heap, for tens of milliseconds.
      std::vector<FileReadOutcome> outcome;
      outcome.push_back(run_file_read_job(std::move(job), stop, report));
      lock.lock();
      running = false;
      progress.reset();
      // Unequal means a cancel or shutdown came while the job ran; the outcome then stays in the
      // local list and is destroyed after the unlock.
      if (generation == taken_in) {
        if (finished.empty()) {
          finished.swap(outcome);
        } else {
          finished.push_back(std::move(outcome.front()));  // taken rarely: the frame takes them at once
        }
      }
      idle.notify_all();
      lock.unlock();
      outcome.clear();  // a cancelled job's, or the empty list swapped out
      request_repaint_from_any_thread();
      lock.lock();
    }
  }
};

FileReading::FileReading() : shared_(std::make_unique<Shared>()) {}

FileReading::FileReading(FileReading&&) noexcept = default;
FileReading& FileReading::operator=(FileReading&& other) noexcept {
  if (this != &other) {
    // Takes over the old state, so that its destructor stops and joins the old worker at the end
    // of this block. Moving straight over shared_ would destroy a thread object that is still
    // joinable, which terminates the program.
    FileReading gone(std::move(*this));
    shared_ = std::move(other.shared_);
  }
  return *this;
}

FileReading::~FileReading() {
  if (!shared_ || !shared_->thread.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    // Set under the lock, so the worker cannot test its wait condition just before the change and
    // then sleep through the notify.
    shared_->quit = true;
    shared_->stop = true;
    ++shared_->generation;
  }
  shared_->wake.notify_all();
  shared_->thread.join();
}

void FileReading::submit(FileReadJob job) {
  if (!shared_) shared_ = std::make_unique<Shared>();
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    s.waiting.push_back(std::move(job));
    s.submitted = true;
    if (!s.thread.joinable()) s.thread = std::thread([&s] { s.work(); });
  }
  s.wake.notify_one();
}

std::vector<FileReadOutcome> FileReading::take_finished(std::chrono::milliseconds wait) {
  if (!shared_) return {};
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  // The flag is cleared even when wait is 0, so a batch of submits earns one wait at most and
  // later frames do not stall on a long job. If the time runs out, whatever has finished is
  // returned.
  if (std::exchange(s.submitted, false) && wait.count() > 0)
    s.idle.wait_for(lock, wait, [&s] { return s.held || (!s.running && s.waiting.empty()); });
  return std::exchange(s.finished, {});
}

std::optional<FileReadProgress> FileReading::progress() const {
  if (!shared_) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  if (shared_->progress) return shared_->progress;
  // Submitted, not yet taken up by the thread.
  if (!shared_->waiting.empty())
    return FileReadProgress{first_text(shared_->waiting.front()), -1.0, shared_->waiting.size() - 1};
  return std::nullopt;
}

bool FileReading::busy() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  // Because cancel leaves running alone, this stays true until a cancelled job has noticed stop
  // and returned.
  return shared_->running || !shared_->waiting.empty() || !shared_->finished.empty();
}

bool FileReading::working() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->running || !shared_->waiting.empty();
}

void FileReading::cancel() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->waiting.clear();
  shared_->finished.clear();
  shared_->progress.reset();
  ++shared_->generation;
  if (shared_->running) shared_->stop = true;
  shared_->idle.notify_all();
}

void FileReading::free_later(FileReadOutcome spent) {
  if (!shared_) return;
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    // Without a thread (no job was ever given) it is freed here, as it came.
    if (!s.thread.joinable()) return;
    s.spent.push_back(std::move(spent));
  }
  s.wake.notify_one();
}

// Creates the state when needed, so a hold can be set before the first submit. A job already
// running is not paused; releasing the hold wakes the thread for what has queued up.
void FileReading::hold(bool held) {
  if (!shared_) shared_ = std::make_unique<Shared>();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->held = held;
  }
  shared_->wake.notify_all();
}

}  // namespace quarvel
