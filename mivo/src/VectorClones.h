#pragma once
// Hot vector loops are built twice, for AVX2 and for the baseline, and the
// processor picks one when the library is loaded. Both give the same results:
// neither contracts multiplications and additions into fused ones, and the
// lanes compute what the scalar code would.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define MIVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MIVO_VECTOR_CLONES
#endif
// What such a loop calls is inlined, so that it is built with the loop.
#define MIVO_INLINE_IN_CLONES __attribute__((always_inline))
