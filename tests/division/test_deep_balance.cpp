// Deeper balancing after the division: what it may not move, what it keeps, and that it replays.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "division/DeepBalance.h"
#include "division/DivisionRun.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "stats/BalanceReport.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

// A grade 初一 of n students over `classes` classes: two scores around 75 sharing an ability, gender
// and a four-level item, all drawn from `seed`; with `bonusEvery` > 0 also 加分, 5 points that one
// student in `bonusEvery` has.
struct Grade {
    test::TaskFixture task;
    std::vector<int> cls, ids;
    Grade(int n, int classes, unsigned seed, int bonusEvery = 0) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> ability(75.0, 12.0), noise(0.0, 6.0);
        Transaction tx(task.db());
        const int g = task.addGrade(QStringLiteral("初一"));
        for (int k = 0; k < classes; ++k) cls.push_back(task.addClass(g, QStringLiteral("%1班").arg(k + 1)));
        QList<schema::ItemDef> items{{QStringLiteral("语文"), 2, 1},
                                     {QStringLiteral("数学"), 2, 2},
                                     {QStringLiteral("性别"), 1, 3},
                                     {QStringLiteral("等级"), 3, 4}};
        if (bonusEvery > 0) items.append({QStringLiteral("加分"), 2, 5});
        task.setItems(items);
        for (int i = 0; i < n; ++i) {
            const double a = ability(rng);
            auto score = [&] {
                return std::clamp(static_cast<int>(std::lround((a + noise(rng)) * 10)), 0, 1000);
            };
            const int s1 = score(), s2 = score();
            QVariantList values{s1, s2, rng() % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                                QString(QChar(u'A' + static_cast<int>(rng() % 4)))};
            if (bonusEvery > 0) values << (i % bonusEvery == 0 ? QVariant(50) : QVariant());
            ids.push_back(task.addStudent(QStringLiteral("生%1").arg(i), QStringLiteral("初一"), values));
        }
        tx.commit();
    }
    void teshu(int stu, int yufen, int bufen, int nopai, int changed = 0) {
        task.addMarks(stu, yufen, bufen, nopai, changed);
    }
    void group(int z, const std::vector<int>& members, bool together) { task.addGroup(z, members, together); }
    void rename(int stu, const QString& name) {
        task.db().exec(QStringLiteral("update stu set 姓名=? where stuId=?"), {name, stu});
    }
    std::map<int, int> classes() {
        std::map<int, int> m;
        for (Query q = task.db().query(QStringLiteral("select stuId, banId from stu")); q.next();)
            m[q.intValue(0)] = q.intValue(1);
        return m;
    }
    // Divides with the seed, with or without deeper balancing; the class of every student after it.
    std::map<int, int> divide(std::uint64_t seed, bool deep) {
        WorkingSet ws;
        ws.loadAll(task.db());
        SeededRandom random(seed);
        RunOptions options;
        options.deep = deep;
        const RunResult r = runDivision(ws, task.db(), {1}, random, nullptr, {}, options);
        EXPECT_EQ(r.divided, std::vector<int>{1});
        return classes();
    }
};

std::map<int, int> sizesOf(const std::map<int, int>& classes) {
    std::map<int, int> sizes;
    for (const auto& [s, c] : classes) ++sizes[c];
    return sizes;
}

}  // namespace

TEST(DeepBalance, KeepsPresetsGroupsHandMovesSameNamesAndClassSizes) {
    Grade g(160, 4, 11);
    const auto& s = g.ids;
    g.teshu(s[0], g.cls[0], 0, 0);     // pre-assigned
    g.teshu(s[1], g.cls[2], 0, 0);     // pre-assigned
    g.teshu(s[2], 0, g.cls[1], 0);     // kept out of 2班
    g.teshu(s[3], 0, 0, 1);            // held back
    g.teshu(s[5], g.cls[3], 0, 0, 1);  // pre-assigned, then moved by hand
    g.group(1, {s[10], s[11], s[12]}, true);
    g.group(2, {s[20], s[21], s[22]}, false);
    g.rename(s[30], QStringLiteral("张伟"));
    g.rename(s[31], QStringLiteral("张伟"));
    g.rename(s[32], QStringLiteral("李娜"));
    g.rename(s[33], QStringLiteral("李娜"));
    g.rename(s[34], QStringLiteral("李娜"));

    // A division clears the hand-move marks of its grade; mark it again before every run.
    auto divide = [&](std::uint64_t seed, bool deep) {
        g.task.db().exec(QStringLiteral("update teshu set changed=1 where stuId=?"), {s[5]});
        return g.divide(seed, deep);
    };
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        const std::map<int, int> plain = divide(seed, false);
        const std::map<int, int> deep = divide(seed, true);
        EXPECT_EQ(divide(seed, true), deep) << "a seed replays the deeper balancing";
        EXPECT_EQ(sizesOf(deep), sizesOf(plain));
        EXPECT_NE(deep, plain) << "the search found nothing to improve";
        for (const int fixed : {s[0], s[1], s[2], s[3], s[5], s[10], s[11], s[12], s[20], s[21], s[22]})
            EXPECT_EQ(deep.at(fixed), plain.at(fixed)) << "student " << fixed << ", seed " << seed;
        EXPECT_EQ(deep.at(s[0]), g.cls[0]);
        EXPECT_EQ(deep.at(s[3]), 0);
        EXPECT_NE(deep.at(s[2]), g.cls[1]);
        EXPECT_EQ(deep.at(s[10]), deep.at(s[11]));
        EXPECT_EQ((std::set<int>{deep.at(s[20]), deep.at(s[21]), deep.at(s[22])}).size(), 3u);
        EXPECT_NE(deep.at(s[30]), deep.at(s[31]));
        EXPECT_EQ((std::set<int>{deep.at(s[32]), deep.at(s[33]), deep.at(s[34])}).size(), 3u);
    }
}

TEST(DeepBalance, EvensOutEveryCountAndLayerFirstThenTheAverages) {
    // 16 of 240 students have 加分: their count per class is balanced like a value's, two in every
    // class, so that the report's 0.00 for 加分 speaks for every class. The score layers of 语文 and
    // 数学 are counts like these; 加分 is too sparse to have layers.
    Grade g(240, 8, 21, 15);
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        g.divide(seed, true);
        const GradeBalance b = balanceReport(g.task.db()).front();
        for (const ItemBalance& it : b.items) {
            EXPECT_LE(it.score ? it.scoredGap : it.countGap, 1) << it.name.toStdString() << ", seed " << seed;
            if (!it.score) continue;
            EXPECT_LE(it.gapHundredths, 5) << it.name.toStdString() << ", seed " << seed;
            EXPECT_EQ(it.hasLayers(), it.name != QStringLiteral("加分")) << it.name.toStdString();
            for (const int d : it.layerGaps) EXPECT_LE(d, 1) << it.name.toStdString() << ", seed " << seed;
        }
        EXPECT_TRUE(formatBalanceLine(b).contains(QStringLiteral("加分 0.00（有分人数差 0）")))
            << formatBalanceLine(b).toStdString();
    }
}

TEST(DeepBalance, ALayerPresetsKeepUnevenComesAsCloseAsItCan) {
    // The six best in 语文 are pre-assigned to 1班: its top-10 % count cannot fall below six, so the
    // others of that layer go to the other classes, as evenly as they can.
    Grade g(120, 4, 7);
    std::vector<std::pair<int, int>> chinese;  // score, student
    for (Query q = g.task.db().query(QStringLiteral("select 语文, stuId from stu")); q.next();)
        chinese.push_back({q.intValue(0), q.intValue(1)});
    std::sort(chinese.rbegin(), chinese.rend());
    for (size_t k = 0; k < 6; ++k) g.teshu(chinese[k].second, g.cls[0], 0, 0);
    const int line = chinese[11].first;  // 120 students: the 12th score
    const std::map<int, int> classes = g.divide(5, true);
    std::map<int, int> top;
    for (const auto& [score, stu] : chinese)
        if (score >= line) ++top[classes.at(stu)];
    const int others = static_cast<int>(std::count_if(chinese.begin(), chinese.end(),
                                                      [&](const auto& x) { return x.first >= line; })) -
                       6;
    EXPECT_EQ(top[g.cls[0]], 6);
    for (size_t k = 1; k < 4; ++k) {
        EXPECT_GE(top[g.cls[k]], others / 3) << k;
        EXPECT_LE(top[g.cls[k]], (others + 2) / 3) << k;
    }
    const GradeBalance b = balanceReport(g.task.db()).front();
    EXPECT_EQ(b.items[0].layerGaps[0], 6 - others / 3);
    EXPECT_TRUE(
        formatLayerLine(b).startsWith(QStringLiteral("分数层 初一: 语文 前10% 差 %1").arg(6 - others / 3)));
}

TEST(DeepBalance, HandMovesTheDivisionReplacedHoldNobody) {
    // The run divides the hand-moved students afresh and clears their marks, so the marks it found
    // may not steer its deeper balancing: the same data and seed give the same classes with or
    // without earlier hand moves, which a replay of a public division relies on.
    Grade marked(160, 4, 11), plain(160, 4, 11);
    for (size_t k = 0; k < marked.ids.size(); k += 7) marked.teshu(marked.ids[k], 0, 0, 0, 1);
    for (const std::uint64_t seed : {1u, 2u}) {
        marked.task.db().exec(QStringLiteral("update teshu set changed=1"));
        EXPECT_EQ(marked.divide(seed, true), plain.divide(seed, true)) << seed;
    }
}

TEST(DeepBalance, MovesNothingWhereNothingMayMove) {
    {
        Grade one(30, 1, 3);  // a single class
        one.divide(1, false);
        WorkingSet ws;
        ws.loadAll(one.task.db());
        SeededRandom random(1);
        EXPECT_EQ(deepBalance(ws, one.task.db(), 1, random).moved, 0);
    }
    Grade g(12, 3, 4);
    g.divide(1, false);
    for (size_t k = 0; k < g.ids.size(); ++k) g.teshu(g.ids[k], 0, 0, 0, 1);  // every student moved by hand
    const std::map<int, int> before = g.classes();
    WorkingSet ws;
    ws.loadAll(g.task.db());
    SeededRandom random(1);
    const DeepBalanceResult r = deepBalance(ws, g.task.db(), 1, random);
    EXPECT_EQ(r.movable, 0);
    EXPECT_EQ(r.moved, 0);
    EXPECT_EQ(g.classes(), before);
}
