#include "core/workers.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quarvel {

namespace {

thread_local bool inside_worker = false;

}  // namespace

std::size_t usable_cpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
#endif
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

bool on_worker_thread() { return inside_worker; }

std::size_t worker_count(std::size_t items, std::size_t min_items_per_worker) {
  if (inside_worker) return 1;
  const std::size_t by_work = items / std::max<std::size_t>(min_items_per_worker, 1);
  return std::clamp<std::size_t>(by_work, 1, usable_cpus());
}

void run_in_chunks(std::size_t items, std::size_t workers,
                   const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& task) {
  workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(items, 1));
  auto bounds = [&](std::size_t chunk) {
    // The first items % workers chunks take one item more.
    const std::size_t base = items / workers;
    const std::size_t extra = items % workers;
    const std::size_t begin = chunk * base + std::min(chunk, extra);
    return std::pair{begin, begin + base + (chunk < extra ? 1 : 0)};
  };
  // Joins every started thread however the calling thread's share ends.
  struct Joiner {
    std::vector<std::thread> threads;
    ~Joiner() {
      for (std::thread& thread : threads) thread.join();
    }
  } started;
  started.threads.reserve(workers - 1);
  std::vector<std::size_t> inline_chunks;
  for (std::size_t chunk = 1; chunk < workers; ++chunk) {
    const auto [begin, end] = bounds(chunk);
    try {
      started.threads.emplace_back([&task, chunk, begin, end] {
        inside_worker = true;
        task(chunk, begin, end);
      });
    } catch (const std::system_error&) {
      inline_chunks.push_back(chunk);
    }
  }
  // While others run beside it the calling thread counts as a worker too, so
  // work it starts from inside the task stays on it; alone it may spread out.
  struct Restore {
    bool was_inside = inside_worker;
    ~Restore() { inside_worker = was_inside; }
  } restore;
  if (workers > 1) inside_worker = true;
  const auto [begin, end] = bounds(0);
  task(0, begin, end);
  for (std::size_t chunk : inline_chunks) {
    const auto [b, e] = bounds(chunk);
    task(chunk, b, e);
  }
}

}  // namespace quarvel
