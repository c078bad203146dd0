#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "division/HelperThread.h"

using namespace qhfb;

// Several callers at once: each gets both halves done exactly once per call, whether the helper
// thread runs one of them or the caller runs both.
TEST(HelperThread, EveryCallRunsBothHalvesOnceAlsoUnderContention) {
    constexpr int kCallers = 4, kCalls = 2000;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            for (int k = 0; k < kCalls; ++k) {
                int helperRuns = 0, ownRuns = 0;
                runBoth([&] { ++helperRuns; }, [&] { ++ownRuns; });
                if (helperRuns != 1 || ownRuns != 1) ++wrong;
            }
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
