// The division window keeps the interface alive: the longest delay of a 10 ms timer while a grade
// of 3000 students is divided from the window (target at most 200 ms), and a check that the window
// draws the same random numbers as a division without it.
// Usage: bench_division_window [--students N] [--show]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>

#include "BenchTask.h"
#include "BenchUtil.h"
#include "common/ScriptedPrompts.h"
#include "division/DivisionRun.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "shell/division/DivisionDialog.h"
#include "shell/division/SummaryWindow.h"
#include "shell/main/MainWindow.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

QList<int> classesOf(Database& db) {
    QList<int> v;
    for (Query q = db.query(QStringLiteral("select coalesce(banId,0) from stu order by stuId")); q.next();)
        v << q.intValue(0);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int students = bench::intOption(args, QStringLiteral("--students"), 3000);
    const bool withShow = args.contains(QStringLiteral("--show"));
    constexpr std::uint64_t kSeed = 4242;

    test::TaskFixture fx;
    bench::buildRandomGrade(fx, students, std::max(1, students / 50), 20261213u);
    fx.store().closeData();
    const QString copy = QDir(fx.dir()).filePath(QStringLiteral("copy.qhfb"));
    QFile::copy(fx.path(), copy);

    ScriptedPrompts prompts;
    MainWindow w(prompts, fx.dir());
    w.resize(1200, 700);
    w.show();
    if (!w.openTask(fx.path())) {
        std::fprintf(stderr, "cannot open the task\n");
        return 1;
    }
    auto* d = w.findChild<DivisionDialog*>();
    d->prepare(DivisionDialog::Face::Division);
    d->show();
    d->seedSource = [] { return kSeed; };
    if (withShow) d->openShow();
    auto* bar = d->findChild<QFrame*>(QStringLiteral("progressBar"));

    // A 10 ms timer: how late each tick comes, while the grade is divided and over the whole run.
    QElapsedTimer clock;
    qint64 last = -1, worstDividing = 0, worstRun = 0;
    int ticks = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0 && d->isRunning()) {
            const qint64 late = now - last - 10;
            worstRun = std::max(worstRun, late);
            if (bar->isVisible()) worstDividing = std::max(worstDividing, late);
            ++ticks;
        }
        last = now;
    });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (d->summaryWindow()->isVisible()) d->summaryWindow()->reject();
    });
    closer.start(20);
    clock.start();
    probe.start();
    QElapsedTimer total;
    total.start();
    d->startDivision();
    const double seconds = static_cast<double>(total.elapsed()) / 1000.0;
    probe.stop();
    const QList<int> windowResult = classesOf(w.store().db());
    w.store().closeData();

    // The same division without a window.
    TaskStore store;
    store.loadDataFile(copy);
    WorkingSet ws;
    ws.loadAll(store.db());
    SeededRandom random(kSeed);
    runDivision(ws, store.db(), {1}, random);
    const bool same = classesOf(store.db()) == windowResult;
    store.closeData();

    std::printf("students %d, run %.2f s, %d ticks, show %s\n", students, seconds, ticks,
                withShow ? "on" : "off");
    std::printf("longest event delay while dividing: %lld ms (target <= 200 ms) %s\n",
                static_cast<long long>(worstDividing), worstDividing <= 200 ? "OK" : "TOO SLOW");
    std::printf("longest event delay over the whole run (reopen included): %lld ms\n",
                static_cast<long long>(worstRun));
    std::printf("same classes as without the window: %s\n", same ? "yes" : "NO");
    return worstDividing <= 200 && same ? 0 : 1;
}
