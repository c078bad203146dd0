#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "shell/DemoTask.h"

namespace qhfb::bench {

// The benchmarks that build windows draw them offscreen unless a platform is asked for.
inline void offscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The number given as the first argument, else `fallback`.
inline int firstArgument(int argc, char** argv, int fallback) {
    return argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : fallback;
}

// The number after `option` among the program's arguments, else `fallback`.
inline int intOption(const QStringList& args, const QString& option, int fallback) {
    const int at = static_cast<int>(args.indexOf(option));
    return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

// The demo school of createDemoTask in a temporary folder, removed at the end.
struct DemoTaskFile {
    explicit DemoTaskFile(int students) : path(QDir(dir.path()).filePath(QStringLiteral("bench.qhfb"))) {
        createDemoTask(path, students);
    }
    QTemporaryDir dir;
    QString path;
};

// Chooses the platform as a base of DemoWindowBench, so that it is set before the application is made.
struct OffscreenUnlessChosen {
    OffscreenUnlessChosen() { offscreenUnlessChosen(); }
};

// What a benchmark of a window over the demo school starts with: the application (offscreen unless a
// platform is chosen) and the school, of as many students as the first argument says (else
// `students`).
struct DemoWindowBench : private OffscreenUnlessChosen {
    DemoWindowBench(int& argc, char** argv, int students)
        : app(argc, argv), task(firstArgument(argc, argv, students)) {}
    QApplication app;
    DemoTaskFile task;
};

// Runs fn `runs` times and returns the median wall time in milliseconds.
inline double medianMs(int runs, const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace qhfb::bench
