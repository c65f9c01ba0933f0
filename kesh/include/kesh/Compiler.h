#pragma once
// The compiler extensions the libraries use, in one place (GCC and Clang).
//
//   KESH_AT_LOAD             before a function definition: the function runs
//                            when the library is loaded, before main.
//   KESH_AT_UNLOAD           the same, run when the library is unloaded.
//   kesh::LaneVector<T>      16 bytes of float or double lanes with
//                            element-wise + - * / and lane access v[j].
//   kesh::kLaneCount<T>      the number of lanes: 4 (float) or 2 (double).
//   kesh::ReverseLanes<T>(v) the lanes of v in reverse order.
//   kesh::Quad<T>            four lanes of float (16 bytes) or double (32 bytes),
//                            element-wise like LaneVector.
//   KESH_CONVERT_LANES(v, V) the lanes of v converted to the vector type V
//                            (same lane count), each as a static_cast.
//   KESH_VECTOR_CLONES       before a function definition: the function is
//                            built twice, for AVX2 and for the baseline, and
//                            the processor picks one at load time (GCC on
//                            x86-64; elsewhere one plain build). Neither
//                            build contracts multiplications and additions,
//                            so both give the same results.
//   KESH_INLINE_IN_CLONES    on what such a function calls: always inlined,
//                            so that it is built with each clone.
//   KESH_API, SORV_API, MIVO_API, QUOR_API
//                            before a declaration: the library exports the
//                            function or variable. The libraries are built
//                            with hidden symbols, so only what their public
//                            headers declare this way is visible to callers.
//
// Lane vectors have no alignment requirement in memory: copy them in and out
// with memcpy.

#include <cstdint>

#if !defined(__GNUC__) && !defined(__clang__)
#error "kesh needs GCC or Clang (vector extensions and load-time constructors)"
#endif

#define KESH_AT_LOAD __attribute__((constructor))
#define KESH_AT_UNLOAD __attribute__((destructor))

#define KESH_CONVERT_LANES(v, V) __builtin_convertvector(v, V)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KESH_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KESH_VECTOR_CLONES
#endif
#define KESH_INLINE_IN_CLONES __attribute__((always_inline))

#define KESH_EXPORT_ __attribute__((visibility("default")))
#define KESH_API KESH_EXPORT_
#define SORV_API KESH_EXPORT_
#define MIVO_API KESH_EXPORT_
#define QUOR_API KESH_EXPORT_

namespace kesh {

template <class T> struct LaneVectorOf;
template <> struct LaneVectorOf<float> { typedef float V __attribute__((vector_size(16))); };
template <> struct LaneVectorOf<double> { typedef double V __attribute__((vector_size(16))); };
template <class T> using LaneVector = typename LaneVectorOf<T>::V;
template <class T> constexpr int kLaneCount = int(sizeof(LaneVector<T>) / sizeof(T));

template <class T> struct QuadOf;
template <> struct QuadOf<float> { typedef float V __attribute__((vector_size(16))); };
template <> struct QuadOf<double> { typedef double V __attribute__((vector_size(32))); };
template <class T> using Quad = typename QuadOf<T>::V;

template <class T> inline LaneVector<T> ReverseLanes(LaneVector<T> v) {
  if constexpr (kLaneCount<T> == 4) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
#else
    typedef int32_t Mask __attribute__((vector_size(16)));
    return __builtin_shuffle(v, Mask{3, 2, 1, 0});
#endif
  } else {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 1, 0);
#else
    typedef int64_t Mask __attribute__((vector_size(16)));
    return __builtin_shuffle(v, Mask{1, 0});
#endif
  }
}

}  // namespace kesh
