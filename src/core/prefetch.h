#pragma once
// Asking the processor for memory a walk over many records will read soon.
// Always inlined: a function made of prefetches alone is taken for one without
// effect, and the compiler drops its calls.
#include <cstddef>
#include <cstdint>

namespace quarvel {

// Every cache line that holds a byte of [at, at + size).
[[gnu::always_inline]] inline void prefetch_bytes(const void* at, std::size_t size) {
  constexpr std::uintptr_t LINE = 64;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(at) & ~(LINE - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(at) + size;
  for (std::uintptr_t line = begin; line < end; line += LINE) __builtin_prefetch(reinterpret_cast<const void*>(line));
}

}  // namespace quarvel
