#pragma once
// Functions built twice, for AVX2 and for any x86-64, the better one chosen
// when the program loads. Integer and element-wise float work gives the same
// results in both. The thread sanitizer cannot run the loader's choice, so its
// builds keep the one portable version.

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define PRORES_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PRORES_CLONES
#endif
