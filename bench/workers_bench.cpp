// Timing of the worker pool's hand-over: a job of one chunk per CPU, each about
// 20 us of work, after some serial work on the calling thread, as a calculation
// runs its parallel steps (the fits' search, the draws, their percentiles) with
// serial work between them. The time above gap + 20 us is what it costs to get
// the threads onto the job.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "core/workers.h"

namespace {

void busy_for(std::chrono::microseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
  }
}

void BM_WorkersJobAfterSerialGap(benchmark::State& state) {
  const std::chrono::microseconds gap(state.range(0));
  const std::size_t cpus = quarvel::usable_cpus();
  // The threads are started before the timing.
  quarvel::run_in_chunks(cpus, cpus, [](std::size_t, std::size_t, std::size_t) {});
  for (auto _ : state) {
    busy_for(gap);
    quarvel::run_in_chunks(cpus, cpus,
                           [](std::size_t, std::size_t, std::size_t) { busy_for(std::chrono::microseconds(20)); });
  }
}
BENCHMARK(BM_WorkersJobAfterSerialGap)->Arg(0)->Arg(50)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
