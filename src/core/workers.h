#pragma once
// Splitting independent work over the CPUs this process may use. Work is cut
// into contiguous chunks, one per worker, and every caller keeps one slot of
// results per chunk, merged afterwards in chunk order: what the workers compute
// never depends on how many there were.
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace quarvel {

// The CPUs this process may run on (its affinity mask, so a pinned run or a
// container limited to a few cores counts only those), at least 1.
std::size_t usable_cpus();

// How many workers to start for `items` pieces of work when a worker should get
// at least `min_items_per_worker` of them: between 1 and usable_cpus(). Inside a
// worker it is always 1, so nested parallel work does not multiply threads.
std::size_t worker_count(std::size_t items, std::size_t min_items_per_worker);

// How many chunks to cut `items` into for run_in_chunks when the work should
// spread over all CPUs: several per CPU, each of at least `min_items_per_chunk`
// items. Workers take the chunks as they come free, so a CPU that the system
// lends to another process for a while holds up one small chunk, not a whole
// share of the work. Inside a worker, or with one usable CPU, it is always 1.
std::size_t chunk_count(std::size_t items, std::size_t min_items_per_chunk);

// The items [begin, end) of chunk `chunk` when `items` are cut into `chunks`
// contiguous chunks of nearly equal size, as run_in_chunks cuts them (the
// first items % chunks chunks take one item more).
std::pair<std::size_t, std::size_t> chunk_bounds(std::size_t items, std::size_t chunks, std::size_t chunk);

// Runs task(chunk, begin, end) over [0, items) cut into `workers` contiguous
// chunks of nearly equal size (chunk 0 on the calling thread, the others on
// threads of their own) and returns when all are done. A thread that cannot be
// started runs its chunk on the calling thread instead.
void run_in_chunks(std::size_t items, std::size_t workers,
                   const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& task);

// Starts the worker threads now, for work known to come, so that they are up
// when it does (they start on first use otherwise). Returns at once.
void start_workers();

// True on a thread started by run_in_chunks.
bool on_worker_thread();

// Whether two texts hold the same bytes; a long pair of equal length (the
// texts of a large document, tens of megabytes) is compared on all CPUs.
bool same_bytes_on_all_cpus(std::string_view a, std::string_view b);

}  // namespace quarvel
