// The one place that decides whether the x86 vector paths are compiled: QUORV_X86 is defined,
// with the intrinsics, on x86; elsewhere only the plain loops remain.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORV_X86 1
#endif
