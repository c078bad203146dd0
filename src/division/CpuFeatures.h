#pragma once

#include <cstdlib>

namespace qhfb {

// Whether the processor runs the AVX-512 kernels of the whole-grade search (foundation and 128/256-bit
// forms, with BMI2's bit deposit); asked once, on first use. QHFB_PLAIN_KERNELS=1 in the environment
// turns them off, so that the tests run the plain kernels on such a processor too. Not on Windows:
// its stack is aligned to 16 bytes only, and GCC spills wide vectors there as if it were more.
inline bool hasAvx512() {
#if defined(__x86_64__) && !defined(_WIN32)
    static const bool has = [] {
        const char* plain = std::getenv("QHFB_PLAIN_KERNELS");
        if (plain && plain[0] == '1') return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("bmi2");
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace qhfb
