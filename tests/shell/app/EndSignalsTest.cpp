#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>

#include "shell/EndSignals.h"

namespace qhfb::test {
namespace {

// The handlers are process-wide, so this runs in a child process: the first signal reaches the
// event loop as a request to end, the second ends the process at once.
TEST(EndSignalsDeathTest, FirstSignalAsksTheEventLoopSecondEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QObject context;
            bool asked = false;
            watchEndSignals(&context, [&asked] { asked = true; });
            std::raise(SIGTERM);
            QElapsedTimer waited;
            waited.start();
            while (!asked && waited.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!asked) ::_exit(3);  // the first signal must not end the process by itself
            std::raise(SIGHUP);
            ::_exit(0);
        },
        testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
}  // namespace qhfb::test
