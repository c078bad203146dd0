// Balance of the division on generated grades, without and with deeper balancing (--deep), side by
// side, and the processor time the deeper balancing adds.
// Per grade shape and over every seed: the worst layer difference between classes (top 10 %, top
// 20 %, bottom 10 % of every score item), the worst count difference (gender, every value of the
// four-level item, students having each score) and the worst gap between class averages, as the
// balance report gives them.
// Targets with --deep: layer and count differences at most 1 and gaps at most 0.05 on every seed;
// at most 1 s extra processor time for 1000 students in 20 classes and 5 s for 3000 in 60.
// Usage: bench_balance [--seeds N] [--only STUDENTS] [--each]   (--each: one line per seed too)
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
// per-subject noise, whole and half points; gender; a four-level grade leaning on the ability; and
// 加分, 5 points that only one student in fifty has (one value, so that its gap can be 0: with
// differing values and one such student per class the gap is the values' spread).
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
                 {QStringLiteral("等级"), 3, 5},
                 {QStringLiteral("加分"), 2, 6}});
    const QStringList levels{QStringLiteral("优"), QStringLiteral("良"), QStringLiteral("中"),
                             QStringLiteral("差")};
    for (int i = 0; i < students; ++i) {
        const double a = ability(rng);
        auto score = [&] {
            return std::clamp(static_cast<int>(std::lround((a + noise(rng)) * 2)) * 5, 0, 1000);
        };
        const double l = a + noise(rng);
        const int level = l >= 85 ? 0 : l >= 75 ? 1 : l >= 65 ? 2 : 3;
        const int s1 = score(), s2 = score(), s3 = score();
        const QString gender = rng() % 2 ? QStringLiteral("男") : QStringLiteral("女");
        const QVariant bonus = rng() % 50 == 0 ? QVariant(50) : QVariant();
        fx.addStudent(QStringLiteral("学生%1").arg(i), QStringLiteral("初一"),
                      {s1, s2, s3, gender, levels[level], bonus});
    }
    tx.commit();
}

// The worst figures of one balance report.
struct Worst {
    int layer = 0;  // students: a layer's count difference
    int count = 0;  // students: a value's or the scored students' count difference
    int gap = 0;    // hundredths of a point
    void add(const GradeBalance& b) {
        for (const ItemBalance& it : b.items) {
            count = std::max(count, it.score ? it.scoredGap : it.countGap);
            if (!it.score) continue;
            gap = std::max(gap, it.gapHundredths);
            for (const int d : it.layerGaps) layer = std::max(layer, d);
        }
    }
    void add(const Worst& w) {
        layer = std::max(layer, w.layer);
        count = std::max(count, w.count);
        gap = std::max(gap, w.gap);
    }
    bool met() const { return layer <= 1 && count <= 1 && gap <= 5; }
};

QString gapText(int hundredths) { return QString::number(hundredths / 100.0, 'f', 2); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int seeds = 8, only = 0;
    const bool each = args.contains(QStringLiteral("--each"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seeds")) seeds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--only")) only = args[i + 1].toInt();
    }
    struct Shape {
        int students, classes;
    };
    const Shape shapes[] = {{120, 4}, {233, 8}, {600, 12}, {1000, 20}, {3000, 60}};
    std::printf(
        "worst over %d seeds: layer = largest layer count difference, count = largest count difference "
        "(students), gap = largest gap of class averages (points)\n",
        seeds);
    std::printf("%-9s | %-17s | %-23s | %-9s %-9s %-7s\n", "grade", "layer count gap",
                "layer count gap   seeds", "deep cpu", "deep max", "divide");
    std::printf("%-9s | %-17s | %-23s | %-9s %-9s %-7s\n", "", "plain", "--deep (met)", "mean s", "s",
                "mean s");
    int misses = 0;
    for (const Shape& z : shapes) {
        if (only && z.students != only) continue;
        Worst plainWorst, deepWorst;
        int met = 0;
        double cpuSum = 0, cpuMax = 0, divideSum = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            test::TaskFixture fx;
            generate(fx, z.students, z.classes, static_cast<unsigned>(seed * 7919 + z.students));
            WorkingSet ws;
            ws.loadAll(fx.db());
            SeededRandom random(static_cast<std::uint64_t>(seed));
            auto t0 = std::chrono::steady_clock::now();
            const RunResult run = runDivision(ws, fx.db(), {1}, random);
            divideSum += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            Worst plain, deep;
            plain.add(balanceReport(fx.db()).front());
            // What `--seed N --deep` does after the division: the same source, continued. Processor
            // time: on a shared machine the wall time also counts the others' work.
            const std::clock_t cpu0 = std::clock();
            for (const int j : run.divided) deepBalance(ws, fx.db(), j, random);
            const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
            deep.add(balanceReport(fx.db()).front());
            cpuSum += cpu;
            cpuMax = std::max(cpuMax, cpu);
            plainWorst.add(plain);
            deepWorst.add(deep);
            if (deep.met())
                ++met;
            else
                ++misses;
            if (each)
                std::printf(
                    "  %4d/%-3d seed %-2d plain layer %d count %d gap %s  deep layer %d count %d gap %s  "
                    "%.2f s%s\n",
                    z.students, z.classes, seed, plain.layer, plain.count,
                    gapText(plain.gap).toUtf8().constData(), deep.layer, deep.count,
                    gapText(deep.gap).toUtf8().constData(), cpu, deep.met() ? "" : "  MISSED");
            std::fflush(stdout);
        }
        std::printf("%4d/%-4d | %-5d %-5d %-5s | %-5d %-5d %-5s %d/%-3d | %-9.2f %-9.2f %-7.2f\n", z.students,
                    z.classes, plainWorst.layer, plainWorst.count,
                    gapText(plainWorst.gap).toUtf8().constData(), deepWorst.layer, deepWorst.count,
                    gapText(deepWorst.gap).toUtf8().constData(), met, seeds, cpuSum / seeds, cpuMax,
                    divideSum / seeds);
        std::fflush(stdout);
    }
    std::printf("runs with --deep missing a target: %d\n", misses);
    return 0;
}
