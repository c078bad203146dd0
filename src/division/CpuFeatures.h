#pragma once

namespace qhfb {

// Whether the processor runs the AVX-512 kernels of the whole-grade search (foundation and 128/256-bit
// forms); asked once, on first use.
inline bool hasAvx512() {
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace qhfb
