#pragma once
// Marks a function to be compiled twice, plain and with AVX, the processor's
// choice taken once when the program starts: its loops over a row or a set
// take four doubles to an instruction instead of two. AVX brings no fused
// multiply-add, so each lane's operations are a double's own: the same bits
// either way.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUARVEL_AVX_CLONES __attribute__((target_clones("avx", "default")))
#else
#define QUARVEL_AVX_CLONES
#endif

namespace quarvel {
// Doubles in vector registers, as the loops vectorised by hand hold them
// (four in two registers where the processor has no AVX): each lane's
// operations are a double's own, so the results have the same bits as in
// scalar code.
using DoublePair = double __attribute__((vector_size(16)));
using DoubleQuad = double __attribute__((vector_size(32)));
}  // namespace quarvel

#if defined(__x86_64__) && defined(__GNUC__)
namespace quarvel {
// For the loops written with AVX by hand (target("avx")): whether this
// processor runs them, asked once.
inline bool processor_has_avx() {
  static const bool has_avx = __builtin_cpu_supports("avx");
  return has_avx;
}
}  // namespace quarvel
#endif
