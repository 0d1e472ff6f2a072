#include "core/workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quarvel {

namespace {

thread_local bool inside_worker = false;

// A calculation runs its parallel steps one after another with short serial
// work between them (the fits, then the draws, then their percentiles). A
// thread that went to sleep after one step takes a wake-up from the system
// before it serves the next, tens of microseconds or more on a busy or virtual
// machine, so threads watch for the next step this long before they sleep.
constexpr std::chrono::microseconds SPIN_BEFORE_SLEEP{200};

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Spins until done() holds or about `limit` has passed; returns done().
template <class Done>
bool spin_until(const Done& done, std::chrono::microseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      spin_pause();
    }
    if (std::chrono::steady_clock::now() >= deadline) return done();
  }
}

// A lock held for a few instructions at a time (taking a chunk off the job
// queue). A thread that finds it taken spins: with all threads watching for the
// same job, a lock that sends the losers to sleep in the system chains a
// wake-up behind each of them, tens of microseconds apiece on a virtual machine.
class SpinLock {
 public:
  void lock() {
    for (;;) {
      if (!locked_.exchange(true, std::memory_order_acquire)) return;
      for (int spins = 0; locked_.load(std::memory_order_relaxed); ++spins) {
        // A holder that the system took off its CPU gets it back.
        if (spins < 1024) {
          spin_pause();
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

// Threads started once, on first use, and kept for the life of the process,
// so that a calculation of a millisecond does not pay for starting and
// stopping threads. A call hands its chunks to the pool and takes chunks of
// its own job itself while it waits, so it never waits for a thread that the
// system has not scheduled yet: at worst it runs every chunk alone.
class WorkerPool {
 public:
  static WorkerPool& instance() {
    // Never destroyed: its threads wait for work until the process ends.
    static WorkerPool* pool = new WorkerPool();
    return *pool;
  }

  // Starts the threads the first time it is called; returns at once.
  void start() {
    if (started_.exchange(true)) return;
    threads_to_start_.store(usable_cpus() - 1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < STARTING_THREADS && start_one_thread(true); ++i) {
    }
  }

  // Runs run_chunk(c) for every c in [0, chunks) and returns when all have
  // run; the first exception of a chunk is passed on once all have ended.
  void run(std::size_t chunks, const std::function<void(std::size_t)>& run_chunk) {
    start();
    Job job{&run_chunk, 0, chunks, chunks, {}};
    {
      std::lock_guard lock(queue_lock_);
      jobs_.push_back(&job);
    }
    // Threads still watching see the job without a system call; sleeping ones
    // are woken (see serve() for why none is missed).
    posted_.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst) > 0) {
      std::lock_guard lock(sleep_mutex_);
      work_.notify_all();
    }
    std::size_t chunk = 0;
    while (take_from(job, chunk)) {
      run_guarded(job, chunk);
      job.unfinished.fetch_sub(1, std::memory_order_acq_rel);
    }
    const auto all_ended = [&] { return job.unfinished.load(std::memory_order_seq_cst) == 0; };
    if (!spin_until(all_ended, SPIN_BEFORE_SLEEP)) {
      // The thread that ends the last chunk wakes the sleeping callers once it
      // has let go of the job, which may then end with this frame.
      std::unique_lock lock(sleep_mutex_);
      sleeping_callers_.fetch_add(1, std::memory_order_seq_cst);
      job_ended_.wait(lock, all_ended);
      sleeping_callers_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (job.error) std::rethrow_exception(job.error);
  }

 private:
  struct Job {
    const std::function<void(std::size_t)>* run_chunk;
    std::size_t next;  // under queue_lock_
    std::size_t end;
    std::atomic<std::size_t> unfinished;
    std::exception_ptr error;  // under queue_lock_
  };

  void run_guarded(Job& job, std::size_t chunk) {
    try {
      (*job.run_chunk)(chunk);
    } catch (...) {
      std::lock_guard guard(queue_lock_);
      if (!job.error) job.error = std::current_exception();
    }
  }

  SpinLock queue_lock_;
  std::deque<Job*> jobs_;  // under queue_lock_; a job leaves with its last chunk
  // Jobs ever posted, watched by threads waiting for work.
  std::atomic<std::size_t> posted_{0};
  // Sleeping and waking, under sleep_mutex_.
  std::mutex sleep_mutex_;
  std::condition_variable work_;
  std::condition_variable job_ended_;
  std::atomic<std::size_t> sleeping_{0};
  std::atomic<std::size_t> sleeping_callers_{0};
  std::atomic<bool> started_{false};
  std::atomic<std::size_t> threads_to_start_{0};

  // Claims the next chunk of `job`; false when none is left.
  bool take_from(Job& job, std::size_t& chunk) {
    std::lock_guard lock(queue_lock_);
    if (job.next == job.end) return false;
    chunk = take(job);
    return true;
  }

  // Claims the next chunk of the first job queued; null when there is none.
  Job* take_any(std::size_t& chunk) {
    std::lock_guard lock(queue_lock_);
    if (jobs_.empty()) return nullptr;
    Job* job = jobs_.front();
    chunk = take(*job);
    return job;
  }

  // With queue_lock_ held.
  std::size_t take(Job& job) {
    const std::size_t chunk = job.next++;
    if (job.next == job.end) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    return chunk;
  }

  // Starting a thread costs a good part of a millisecond on some systems (its
  // stack is mapped and faulted in, and a CPU that slept must be woken for
  // it), so the caller starts only a few and goes to work; each of those
  // starts others until all are started, then serves, and the others serve at
  // once. Threads that all start others fight over the process's memory map
  // and serve only once every thread is up: on an 8-CPU virtual machine the
  // first of them served after 4-5 ms, against 1.2-2 ms so. A thread that
  // cannot be started is no loss: the calling threads take the chunks it
  // would have taken. Returns false when no thread is left to start or the
  // system refused one (then no more are tried).
  static constexpr std::size_t STARTING_THREADS = 2;
  bool start_one_thread(bool starts_others) {
    std::size_t left = threads_to_start_.load(std::memory_order_relaxed);
    do {
      if (left == 0) return false;
    } while (!threads_to_start_.compare_exchange_weak(left, left - 1, std::memory_order_relaxed));
    try {
      std::thread([this, starts_others] {
        while (starts_others && start_one_thread(false)) {
        }
        serve();
      }).detach();
      return true;
    } catch (const std::system_error&) {
      threads_to_start_.store(0, std::memory_order_relaxed);
      return false;
    }
  }

  void serve() {
    inside_worker = true;
    for (;;) {
      // Read before looking at the queue: a job queued after the look moves
      // the count past it.
      const std::size_t seen = posted_.load(std::memory_order_seq_cst);
      std::size_t chunk = 0;
      if (Job* job = take_any(chunk)) {
        run_guarded(*job, chunk);
        // The job is not touched after this: its caller may return at once.
        if (job->unfinished.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
            sleeping_callers_.load(std::memory_order_seq_cst) > 0) {
          std::lock_guard lock(sleep_mutex_);
          job_ended_.notify_all();
        }
        continue;
      }
      const auto posted = [&] { return posted_.load(std::memory_order_seq_cst) != seen; };
      if (spin_until(posted, SPIN_BEFORE_SLEEP)) continue;
      // A poster counts the job before it looks for sleepers, and a sleeper
      // counts itself before it looks for a job: one of them sees the other.
      std::unique_lock lock(sleep_mutex_);
      sleeping_.fetch_add(1, std::memory_order_seq_cst);
      work_.wait(lock, posted);
      sleeping_.fetch_sub(1, std::memory_order_relaxed);
    }
  }
};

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

void start_workers() {
  if (usable_cpus() > 1) WorkerPool::instance().start();
}

std::size_t worker_count(std::size_t items, std::size_t min_items_per_worker) {
  if (inside_worker) return 1;
  const std::size_t by_work = items / std::max<std::size_t>(min_items_per_worker, 1);
  return std::clamp<std::size_t>(by_work, 1, usable_cpus());
}

std::size_t chunk_count(std::size_t items, std::size_t min_items_per_chunk) {
  const std::size_t cpus = usable_cpus();
  if (inside_worker || cpus == 1) return 1;
  constexpr std::size_t CHUNKS_PER_CPU = 4;
  const std::size_t by_work = items / std::max<std::size_t>(min_items_per_chunk, 1);
  return std::clamp<std::size_t>(by_work, 1, CHUNKS_PER_CPU * cpus);
}

std::pair<std::size_t, std::size_t> chunk_bounds(std::size_t items, std::size_t chunks, std::size_t chunk) {
  const std::size_t base = items / chunks;
  const std::size_t extra = items % chunks;
  const std::size_t begin = chunk * base + std::min(chunk, extra);
  return {begin, begin + base + (chunk < extra ? 1 : 0)};
}

void run_in_chunks(std::size_t items, std::size_t workers,
                   const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& task) {
  workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(items, 1));
  if (workers == 1) {
    // Alone, the calling thread is no worker: what it starts may spread out.
    task(0, 0, items);
    return;
  }
  // While others run beside it the calling thread counts as a worker too, so
  // work it starts from inside the task stays on it.
  struct Restore {
    bool was_inside = inside_worker;
    ~Restore() { inside_worker = was_inside; }
  } restore;
  inside_worker = true;
  WorkerPool::instance().run(workers, [&](std::size_t chunk) {
    const auto [begin, end] = chunk_bounds(items, workers, chunk);
    task(chunk, begin, end);
  });
}

bool same_bytes_on_all_cpus(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::size_t workers = worker_count(a.size(), std::size_t{4} << 20);
  if (workers <= 1) return a == b;
  std::vector<char> differs(workers, 0);
  run_in_chunks(a.size(), workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    differs[chunk] = std::memcmp(a.data() + begin, b.data() + begin, end - begin) != 0 ? 1 : 0;
  });
  return std::ranges::none_of(differs, [](char d) { return d != 0; });
}

}  // namespace quarvel
