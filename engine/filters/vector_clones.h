// ROVIDIRO_VECTOR_CLONES before a function compiles it for AVX2 as well as for the baseline, and the
// processor's best is taken when the program starts. Both bodies come from the same source and must
// give the same bits, so only code whose arithmetic is exact in either form may use it.
// Not under the thread sanitizer: its instrumented resolver would run before the sanitizer's run-time
// library is up. GCC only: the second bodies were checked bit for bit with GCC's code generation.
// Defining ROVIDIRO_VECTOR_CLONES empty builds the baseline body alone.
#pragma once

#ifndef ROVIDIRO_VECTOR_CLONES
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ROVIDIRO_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define ROVIDIRO_VECTOR_CLONES
#endif
#endif
