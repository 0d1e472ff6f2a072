#pragma once
// The IEEE 754 total order of 64-bit floats, for sorts that must be
// deterministic even when NaN or signed zeros turn up: -NaN < -inf < ... < -0 <
// +0 < ... < +inf < +NaN.
#include <bit>
#include <cstdint>

namespace quarvel {

// A signed integer whose natural order is the total order of the floats.
constexpr std::int64_t total_order_key(double x) {
  auto bits = std::bit_cast<std::int64_t>(x);
  // Negative floats order backwards as integers: flip all bits but the sign.
  bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  return bits;
}

constexpr bool total_order_less(double a, double b) {
  return total_order_key(a) < total_order_key(b);
}

}  // namespace quarvel
