// The libFuzzer entry of one target; QHFB_FUZZ_TARGET names its body.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qhfb::fuzz::QHFB_FUZZ_TARGET(data, size);
}
