#include "core/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quarvel {
namespace {

TEST(Workers, ChunksCoverEveryItemOnceInOrder) {
  for (std::size_t items : {0u, 1u, 7u, 100u, 1001u}) {
    for (std::size_t workers : {1u, 2u, 3u, 8u, 64u}) {
      std::vector<int> seen(items, 0);
      std::vector<std::pair<std::size_t, std::size_t>> chunks(workers, {0, 0});
      std::mutex lock;
      run_in_chunks(items, workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        std::lock_guard guard(lock);
        chunks[chunk] = {begin, end};
        for (std::size_t i = begin; i < end; ++i) ++seen[i];
      });
      for (std::size_t i = 0; i < items; ++i) ASSERT_EQ(seen[i], 1) << items << " items, " << workers << " workers";
      // Chunks follow each other: chunk c + 1 starts where chunk c ends.
      std::size_t expected_begin = 0;
      for (const auto& [begin, end] : chunks) {
        if (begin == end) continue;
        EXPECT_EQ(begin, expected_begin);
        expected_begin = end;
      }
      // Callers that cut work themselves (a job of their own chunks) cut it
      // the same way.
      const std::size_t cut = std::min(workers, std::max<std::size_t>(items, 1));
      for (std::size_t c = 0; c < cut; ++c) {
        EXPECT_EQ(chunks[c], chunk_bounds(items, cut, c)) << items << " items, " << workers << " workers";
      }
    }
  }
}

TEST(Workers, WorkStartedInsideAWorkerStaysOnItsThread) {
  std::atomic<std::size_t> nested_workers{0}, nested_chunks{0};
  std::atomic<bool> flagged{true};
  run_in_chunks(4, 4, [&](std::size_t, std::size_t, std::size_t) {
    flagged = flagged && on_worker_thread();
    nested_workers += worker_count(1'000'000, 1);
    nested_chunks += chunk_count(1'000'000, 1);
  });
  EXPECT_TRUE(flagged);
  EXPECT_EQ(nested_workers, 4u);
  EXPECT_EQ(nested_chunks, 4u);
  EXPECT_FALSE(on_worker_thread());
  // Alone, the calling thread is no worker: what it starts may spread out.
  run_in_chunks(4, 1, [&](std::size_t, std::size_t, std::size_t) { EXPECT_FALSE(on_worker_thread()); });
}

// Waits until `count` reaches `wanted`; false after 10 s (a thread that never
// comes fails the test instead of hanging it).
bool wait_for_count(const std::atomic<std::size_t>& count, std::size_t wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count.load() < wanted) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Runs a job of `chunks` chunks in which every chunk waits until all have
// begun: it ends in time only when that many threads serve the job at once.
bool all_chunks_run_at_once(std::size_t chunks) {
  std::atomic<std::size_t> begun{0};
  std::atomic<bool> gave_up{false};
  run_in_chunks(chunks, chunks, [&](std::size_t, std::size_t, std::size_t) {
    begun.fetch_add(1);
    if (!wait_for_count(begun, chunks)) gave_up = true;
  });
  return !gave_up;
}

TEST(Workers, EveryThreadServesJobsThatComeAtOnceOrAfterItSlept) {
  // The threads start one another; between jobs they first watch for work,
  // then sleep. A job with one chunk per CPU needs every one of them, whether
  // it comes at once (still watching) or after a pause (asleep).
  const std::size_t cpus = usable_cpus();
  if (cpus < 2) GTEST_SKIP() << "a single usable CPU starts no threads";
  for (const int pause_ms : {0, 0, 0, 50, 0, 50, 50}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    EXPECT_TRUE(all_chunks_run_at_once(cpus)) << "after a pause of " << pause_ms << " ms";
  }
}

TEST(Workers, CallerReturnsOnlyWhenChunksOnOtherThreadsHaveEnded) {
  // The chunk on the other thread ends long after the caller ran its own, so
  // the caller's wait outlasts its watching and it must sleep until woken.
  if (usable_cpus() < 2) GTEST_SKIP() << "a single usable CPU starts no threads";
  const std::thread::id caller = std::this_thread::get_id();
  for (const int delay_ms : {0, 1, 20}) {
    std::atomic<std::size_t> begun{0}, ended{0};
    run_in_chunks(2, 2, [&](std::size_t, std::size_t, std::size_t) {
      begun.fetch_add(1);
      // Both chunks run at once, so one of them is on another thread.
      ASSERT_TRUE(wait_for_count(begun, 2));
      if (std::this_thread::get_id() != caller) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      ended.fetch_add(1);
    });
    EXPECT_EQ(ended.load(), 2u) << "chunk delayed by " << delay_ms << " ms";
  }
}

TEST(Workers, ExceptionOfAChunkOnAnotherThreadReachesTheCaller) {
  if (usable_cpus() < 2) GTEST_SKIP() << "a single usable CPU starts no threads";
  const std::thread::id caller = std::this_thread::get_id();
  for (const int delay_ms : {0, 20}) {
    std::atomic<std::size_t> begun{0};
    EXPECT_THROW(run_in_chunks(2, 2,
                               [&](std::size_t, std::size_t, std::size_t) {
                                 begun.fetch_add(1);
                                 if (!wait_for_count(begun, 2) || std::this_thread::get_id() == caller) return;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                                 throw std::runtime_error("chunk failed");
                               }),
                 std::runtime_error)
        << "chunk delayed by " << delay_ms << " ms";
  }
  // The pool still serves jobs afterwards.
  EXPECT_TRUE(all_chunks_run_at_once(2));
}

TEST(Workers, CountFollowsTheWorkAndTheUsableCpus) {
  EXPECT_EQ(worker_count(0, 100), 1u);
  EXPECT_EQ(worker_count(99, 100), 1u);
  EXPECT_LE(worker_count(1'000'000, 1), usable_cpus());
  EXPECT_GE(usable_cpus(), 1u);
  // Chunks: none smaller than asked, a few per CPU at most.
  EXPECT_EQ(chunk_count(0, 100), 1u);
  EXPECT_EQ(chunk_count(99, 100), 1u);
  EXPECT_LE(chunk_count(1000, 100), 10u);
  EXPECT_LE(chunk_count(1'000'000, 1), 4 * usable_cpus());
  EXPECT_GE(chunk_count(1'000'000, 1), worker_count(1'000'000, 1));
}

#if defined(__linux__)
TEST(Workers, PinnedThreadCountsOnlyItsCpu) {
  // A thread pinned to one CPU (as under taskset or a one-core container)
  // must not start more workers than that.
  std::size_t seen_cpus = 0;
  std::size_t seen_workers = 0;
  std::size_t seen_chunks = 0;
  std::thread pinned([&] {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof(all), &all) != 0) return;
    int first = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu) {
      if (CPU_ISSET(cpu, &all)) first = cpu;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0) return;
    seen_cpus = usable_cpus();
    seen_workers = worker_count(1'000'000, 1);
    seen_chunks = chunk_count(1'000'000, 1);
  });
  pinned.join();
  EXPECT_EQ(seen_cpus, 1u);
  EXPECT_EQ(seen_workers, 1u);
  EXPECT_EQ(seen_chunks, 1u);
}
#endif

}  // namespace
}  // namespace quarvel
