/*
 * Hands reads to one long-lived thread and passes each result back through a single mutex-guarded
 * slot. want() stores a path with its reader and wakes the thread, work() runs the reader with the
 * mutex released, and take() waits for the result and empties the slot. A newer want() or a
 * forget() does not interrupt a running read; it makes the result fail the check at the end. The
 * thread starts with the first want() and is joined by the destructor.
 */
#include "app/pages/images/picture_reading.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "app/toolkit/toolkit.h"

namespace quarvel {

struct PictureReading::Shared {
  mutable std::mutex mutex;
  std::condition_variable wake;  // the worker: a path to read, or quit
  std::condition_variable done;  // take(): a result arrived
  std::string path;              // wanted; empty for none
  Reader read;                   // set until the worker takes it
  std::optional<Result<RgbaImage>> result;  // for `path`
  bool quit = false;
  std::thread thread;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return quit || read; });
      if (quit) return;
      Reader job = std::exchange(read, nullptr);
      // want() and forget() may change `path` while the mutex is released, so the copy shows later
      // whether this read still counts. If the same path was forgotten and wanted again meanwhile,
      // the paths match but `read` is set, and the newer job runs instead.
      const std::string for_path = path;
      lock.unlock();
      Result<RgbaImage> picture = job();
      lock.lock();
      // A read of a path no longer wanted is dropped.
      if (path == for_path && !read) {
        result = std::move(picture);
        done.notify_all();
        lock.unlock();
        request_repaint_from_any_thread();
        lock.lock();
      }
    }
  }
};

PictureReading::PictureReading() : shared_(std::make_unique<Shared>()) {}

PictureReading::PictureReading(PictureReading&&) noexcept = default;
PictureReading& PictureReading::operator=(PictureReading&& other) noexcept {
  if (this != &other) {
    // `gone` takes over the old state, and its destructor joins the old thread. Overwriting
    // shared_ directly would destroy a joinable std::thread, which terminates the program.
    PictureReading gone(std::move(*this));
    shared_ = std::move(other.shared_);
  }
  return *this;
}

PictureReading::~PictureReading() {
  if (!shared_ || !shared_->thread.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
  }
  shared_->wake.notify_all();
  shared_->thread.join();
}

void PictureReading::want(const std::string& path, Reader read) {
  if (!shared_) shared_ = std::make_unique<Shared>();
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    if (s.path == path && !path.empty()) return;
    s.path = path;
    s.read = std::move(read);
    s.result.reset();
    // The thread refers to the heap-held Shared, not to this object, so moving a PictureReading
    // does not disturb a running worker.
    if (!s.thread.joinable()) s.thread = std::thread([&s] { s.work(); });
  }
  s.wake.notify_one();
}

std::optional<Result<RgbaImage>> PictureReading::take(const std::string& path, std::chrono::milliseconds wait) {
  if (!shared_) return std::nullopt;
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (s.path != path || path.empty()) return std::nullopt;
  if (!s.done.wait_for(lock, wait, [&s] { return s.result.has_value(); })) return std::nullopt;
  std::optional<Result<RgbaImage>> picture = std::move(s.result);
  // An optional that was moved from still counts as holding a value, so it has to be emptied
  // explicitly.
  s.result.reset();
  s.path.clear();
  return picture;
}

std::string PictureReading::wanted() const {
  if (!shared_) return {};
  std::lock_guard lock(shared_->mutex);
  return shared_->path;
}

void PictureReading::forget() {
  if (!shared_) return;
  std::optional<Result<RgbaImage>> dropped;  // freed outside the lock
  std::lock_guard lock(shared_->mutex);
  shared_->path.clear();
  shared_->read = nullptr;
  dropped = std::move(shared_->result);
  shared_->result.reset();
}

}  // namespace quarvel
