// Balance of the division on generated grades, without and with deeper balancing (--deep), side by
// side: the balance line's figures for each, and the time the deeper balancing adds.
// Targets: every score gap at most 0.05, every gender or text count difference at most 1; at most
// 1 s extra for 1000 students and 5 s for 3000.
// Usage: bench_balance [--seeds N] [--only STUDENTS]
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "division/DeepBalance.h"
#include "division/DivisionRun.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "stats/BalanceReport.h"
#include "support/TaskFixture.h"
#include "taskstore/Database.h"

using namespace qhfb;

namespace {

// A grade shaped like a real one: each student's scores share an ability around 75 (spread 12) with
// per-subject noise, whole and half points; gender; a four-level grade leaning on the ability.
void generate(test::TaskFixture& fx, int students, int classes, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> ability(75.0, 12.0), noise(0.0, 6.0);
    Transaction tx(fx.db());
    const int j = fx.addGrade(QStringLiteral("初一"));
    for (int k = 0; k < classes; ++k) fx.addClass(j, QStringLiteral("%1班").arg(k + 1));
    fx.setItems({{QStringLiteral("语文"), 2, 1},
                 {QStringLiteral("数学"), 2, 2},
                 {QStringLiteral("英语"), 2, 3},
                 {QStringLiteral("性别"), 1, 4},
                 {QStringLiteral("等级"), 3, 5}});
    const QStringList levels{QStringLiteral("优"), QStringLiteral("良"), QStringLiteral("中"),
                             QStringLiteral("差")};
    for (int i = 0; i < students; ++i) {
        const double a = ability(rng);
        auto score = [&] {
            return std::clamp(static_cast<int>(std::lround((a + noise(rng)) * 2)) * 5, 0, 1000);
        };
        const double l = a + noise(rng);
        const int level = l >= 85 ? 0 : l >= 75 ? 1 : l >= 65 ? 2 : 3;
        fx.addStudent(QStringLiteral("学生%1").arg(i), QStringLiteral("初一"),
                      {score(), score(), score(), rng() % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                       levels[level]});
    }
    tx.commit();
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QString figures(const GradeBalance& b) {
    QStringList parts;
    for (const ItemBalance& it : b.items) parts << it.text();
    return parts.join(QLatin1Char(' '));
}

bool meetsTargets(const GradeBalance& b) {
    for (const ItemBalance& it : b.items)
        if (it.score ? it.gapHundredths > 5 : it.countGap > 1) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int seeds = 3, only = 0;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seeds")) seeds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--only")) only = args[i + 1].toInt();
    }
    struct Size {
        int students, classes;
    };
    const Size sizes[] = {{120, 4}, {233, 8}, {400, 9}, {600, 12}, {1000, 20}, {3000, 60}};
    std::printf("figures: 语文 数学 英语 性别 等级 (score gaps in points, count differences in students)\n");
    std::printf("%-9s %-5s %-28s %-28s %9s %9s %9s %s\n", "grade", "seed", "without --deep", "with --deep",
                "divide s", "deep cpu", "deep wall", "targets");
    int misses = 0;
    double worst1000 = 0, worst3000 = 0;
    for (const Size& z : sizes) {
        if (only && z.students != only) continue;
        for (int seed = 1; seed <= seeds; ++seed) {
            test::TaskFixture fx;
            generate(fx, z.students, z.classes, static_cast<unsigned>(seed * 7919 + z.students));
            WorkingSet ws;
            ws.loadAll(fx.db());
            SeededRandom random(static_cast<std::uint64_t>(seed));
            auto t0 = std::chrono::steady_clock::now();
            const RunResult run = runDivision(ws, fx.db(), {1}, random);
            const double divideSeconds = since(t0);
            const GradeBalance plain = balanceReport(fx.db()).front();
            // What `--seed N --deep` does after the division: the same source, continued.
            t0 = std::chrono::steady_clock::now();
            const std::clock_t cpu0 = std::clock();
            for (const int j : run.divided) deepBalance(ws, fx.db(), j, random);
            const double deepWall = since(t0);
            // Processor time: on a shared machine the wall time also counts the others' work.
            const double deepSeconds = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
            const GradeBalance deep = balanceReport(fx.db()).front();
            const bool ok = meetsTargets(deep);
            if (!ok) ++misses;
            if (z.students == 1000) worst1000 = std::max(worst1000, deepSeconds);
            if (z.students == 3000) worst3000 = std::max(worst3000, deepSeconds);
            std::printf("%4d/%-4d %-5d %-28s %-28s %9.2f %9.2f %9.2f %s\n", z.students, z.classes, seed,
                        figures(plain).toUtf8().constData(), figures(deep).toUtf8().constData(),
                        divideSeconds, deepSeconds, deepWall, ok ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    std::printf(
        "runs missing a target: %d; slowest deep balancing (processor time): 1000 students %.2f s (target "
        "1), "
        "3000 students %.2f s (target 5)\n",
        misses, worst1000, worst3000);
    return 0;
}
