// The hottest pixel loops are compiled twice on x86-64: for AVX2, whose registers hold twice as
// many pixels, and for the baseline every x86-64 processor runs; the dynamic loader picks one
// when the program starts. Elsewhere they are compiled once.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TK_VECTOR_CLONES
#endif
