// Balance measures: weights and rounding, the partner cost, the outline test, the quicksort's ties.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "common/TextHelpers.h"
#include "division/BalanceState.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

// Two classes of grade 初一 with the given students (gender, score x10, level, class 1 or 2).
struct SmallGrade {
    test::TaskFixture task;
    WorkingSet ws;
    std::unique_ptr<BalanceState> st;
    int c1 = 0, c2 = 0;
    std::vector<int> ids;
    struct Student {
        QString gender;
        int score;
        QString level;
        int cls;
    };
    explicit SmallGrade(const std::vector<Student>& students, int classes = 2) {
        const int g = task.addGrade(QStringLiteral("初一"));
        std::vector<int> cls;
        for (int k = 0; k < classes; ++k) cls.push_back(task.addClass(g, QStringLiteral("%1班").arg(k + 1)));
        c1 = cls[0];
        c2 = classes > 1 ? cls[1] : 0;
        task.setItems(
            {{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}, {QStringLiteral("等次"), 3, 3}});
        for (const Student& s : students)
            ids.push_back(task.addStudent(QStringLiteral("生"), QStringLiteral("初一"),
                                          {s.gender, s.score, s.level}, cls[static_cast<size_t>(s.cls - 1)]));
        ws.loadAll(task.db());
        st = std::make_unique<BalanceState>(ws, task.db());
        st->getStuVar(1);
        st->getCount(1);
        st->getJiSum(1);
    }
};

}  // namespace

TEST(Balance, PriorityWeightIsTheDoubleOfTheFormula) {
    // Nine rows in F: the first item sits 7 positions before fCount.
    test::TaskFixture task;
    task.addGrade(QStringLiteral("初一"));
    QList<schema::ItemDef> items;
    for (int i = 0; i < 7; ++i) items.append({QStringLiteral("项%1").arg(i), 2, i + 1});
    task.setItems(items);
    WorkingSet ws;
    ws.loadAll(task.db());
    BalanceState st(ws, task.db());
    ASSERT_EQ(ws.fCount, 9);
    EXPECT_EQ(st.weight(2), 1.7000000000000002);
    EXPECT_EQ(roundHalfEven(st.weight(2) * 25), 43);
    EXPECT_EQ(st.weight(8), 1.1);
}

TEST(Balance, StateCountsClassesValuesAndLayers) {
    SmallGrade g({{QStringLiteral("男"), 900, QStringLiteral("A"), 1},
                  {QString(), 500, QStringLiteral("B"), 1},
                  {QStringLiteral("女"), 700, QStringLiteral("A"), 2}});
    BalanceState& st = *g.st;
    const int gender = g.ws.fXu[3], score = g.ws.fXu[4], level = g.ws.fXu[5];
    EXPECT_EQ(st.banSum[g.c1][1], 2);
    EXPECT_EQ(st.banSum[g.c1][score], 1400);
    EXPECT_EQ(st.jiSum[score], 2100);
    // Value indices by first appearance; the empty gender takes the first free slot unstored, so
    // 女 shares it.
    EXPECT_EQ(st.stuVal[g.ids[0]][gender], 1);
    EXPECT_EQ(st.stuVal[g.ids[1]][gender], 2);
    EXPECT_EQ(st.stuVal[g.ids[2]][gender], 2);
    EXPECT_EQ(st.jiValCnt(1, gender, 2), 2);
    EXPECT_EQ(st.banValCnt(g.c1, level, 1), 1);
    // A move carries sums, counts and value counts; the empty gender does not move banCnt.
    st.chnStuBan(g.ids[1], g.c1, g.c2);
    EXPECT_EQ(st.banSum[g.c2][score], 1200);
    EXPECT_EQ(st.banCnt[g.c1][gender], 2);
    EXPECT_EQ(st.banCnt[g.c1][level], 1);
    EXPECT_EQ(st.banValCnt(g.c2, gender, 2), 2);
    EXPECT_EQ(st.stuBan[g.ids[1]], g.c2);
}

TEST(Balance, PartnerCostAndQuicksortTie) {
    // fCount 5, gender at position 2 (weight 1.3); scores and levels all equal, so only the gender
    // deviation counts: 2 whole students, Round(1.3 x 2 x 1000) = 2600 for both partners.
    SmallGrade g({{QStringLiteral("男"), 800, QStringLiteral("A"), 1},
                  {QStringLiteral("男"), 800, QStringLiteral("A"), 1},
                  {QStringLiteral("男"), 800, QStringLiteral("A"), 2},
                  {QStringLiteral("女"), 800, QStringLiteral("A"), 2}});
    BalanceState& st = *g.st;
    st.getGP_sim(g.ids[0], g.c1, g.c2);
    ASSERT_EQ(st.gpCost.size(), 2u);
    EXPECT_EQ(st.gpCost[0], 2600);
    EXPECT_EQ(st.gpCost[1], 2600);
    // The quicksort swaps the two equal entries: the later candidate wins.
    EXPECT_EQ(st.best().stu2, g.ids[3]);
    // Fixed students are no partners; with none left there is no partner.
    st.stuFixed[g.ids[3]] = 1;
    st.getGP_sim(g.ids[0], g.c1, g.c2);
    EXPECT_EQ(st.best().stu2, g.ids[2]);
    st.stuFixed[g.ids[2]] = 1;
    st.getGP_sim(g.ids[0], g.c1, g.c2);
    EXPECT_EQ(st.best().stu2, 0);
    EXPECT_EQ(st.gpCost.size(), 1u);
}

TEST(Balance, OutOfLineTable) {
    // 25 top-10 students over 4 classes: truncated share 6, ceiling share 7.
    SmallGrade g({{QStringLiteral("男"), 900, QStringLiteral("A"), 1},
                  {QStringLiteral("男"), 100, QStringLiteral("A"), 2},
                  {QStringLiteral("男"), 950, QStringLiteral("A"), 2},
                  {QStringLiteral("男"), 500, QStringLiteral("A"), 3},
                  {QStringLiteral("男"), 500, QStringLiteral("A"), 4}},
                 4);
    BalanceState& st = *g.st;
    const int f = g.ws.fXu[4];
    const int top = g.ws.lineTop10[1][f];
    ASSERT_EQ(top, 950);
    struct Case {
        int mover, other, fromCount, toCount;
        bool out;
    } cases[] = {
        {0, 3, 6, 7, false},  // 900 is below the top-10 line here
        {2, 3, 6, 7, true},   // leaves 5 < 6 behind, brings 8 > 7
        {2, 3, 7, 7, false},  // leaves 6, not below the share
        {2, 3, 6, 6, false},  // arrives at 7, not above the ceiling
    };
    for (const Case& c : cases) {
        const int a = st.stuBan[g.ids[c.mover]], b = st.stuBan[g.ids[c.other]];
        st.jiTop10[f] = 25;
        st.banTop10[a][f] = c.fromCount;
        st.banTop10[b][f] = c.toCount;
        // The top-20 layer (which holds the same students here) stays well within its share.
        st.jiTop20[f] = 0;
        st.banTop20[a][f] = 10;
        st.banTop20[b][f] = 0;
        EXPECT_EQ(st.isOutLine(g.ids[c.mover], g.ids[c.other], f), c.out)
            << c.mover << " " << c.fromCount << " " << c.toCount;
    }
}

TEST(Balance, OneClassHasNoSwap) {
    SmallGrade g({{QStringLiteral("男"), 900, QStringLiteral("A"), 1},
                  {QStringLiteral("女"), 500, QStringLiteral("B"), 1}},
                 1);
    g.st->getGP(1);
    EXPECT_EQ(g.st->best().stu1, 0);
    EXPECT_EQ(g.st->best().cost, 0);
    g.st->getGP_line(g.ws.fXu[4], 1, g.c1);
    EXPECT_EQ(g.st->best().stu1, 0);
}

TEST(Balance, QuicksortFirstAgreesWithTheFullSort) {
    std::vector<std::vector<std::int64_t>> lists{
        {5, 5, 5, 5},    {3, 1, 1, 2, 1}, {7},   {2, 2, 1, 1, 2, 2, 1}, {9, 8, 7, 7, 8, 9, 7, 7, 7},
        {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {2, 1}};
    // And many short lists full of ties.
    std::mt19937 rng(4);
    for (int n = 0; n < 300; ++n) {
        std::vector<std::int64_t> list(1 + rng() % 40);
        for (auto& x : list) x = rng() % 4;
        lists.push_back(list);
    }
    // Some long ones, with few and with many distinct costs.
    for (int n = 0; n < 20; ++n) {
        std::vector<std::int64_t> list(1000 + rng() % 3000);
        const unsigned spread = n % 2 ? 5 : 400;
        for (auto& x : list) x = rng() % spread;
        lists.push_back(list);
    }
    // Long enough that a shared pass counts its stops over several blocks.
    for (unsigned spread : {3u, 50u, 100000u}) {
        std::vector<std::int64_t> list(20000 + rng() % 30000);
        for (auto& x : list) x = rng() % spread;
        lists.push_back(list);
    }
    for (const auto& list : lists) {
        std::vector<std::int64_t> a = list, b = list;
        BigVector<std::int64_t> c(list.begin(), list.end());
        std::vector<int> oa(list.size()), ob(list.size());
        BigVector<int> scratch;
        for (size_t i = 0; i < list.size(); ++i) oa[i] = ob[i] = static_cast<int>(i);
        quickSortCandidates(a, oa, 0, static_cast<int>(a.size()) - 1);
        EXPECT_EQ(quickSortFirst(b, ob), oa[0]);
        EXPECT_EQ(quickSortFirstOfFresh(c, scratch), oa[0]);
        // Every pass shared by two threads, down to the shortest range.
        std::vector<std::int64_t> d = list;
        BigVector<std::int64_t> e(list.begin(), list.end());
        std::vector<int> od(list.size());
        std::iota(od.begin(), od.end(), 0);
        EXPECT_EQ(quickSortFirst(d, od, 2, 0), oa[0]);
        EXPECT_EQ(quickSortFirstOfFresh(e, scratch, 2, 0), oa[0]);
        // The same over 32-bit costs.
        BigVector<std::int32_t> f(list.begin(), list.end()), g(list.begin(), list.end());
        EXPECT_EQ(quickSortFirstOfFresh(f, scratch), oa[0]);
        EXPECT_EQ(quickSortFirstOfFresh(g, scratch, 2, 0), oa[0]);
        // With the first pass's stops counted beforehand, over blocks of any length (empty ones too).
        FirstPassCounts counts;
        const std::int64_t pivot = list[(list.size() - 1) / 2];
        for (size_t at = 0; at < list.size();) {
            counts.blockStart.push_back(static_cast<int>(at));
            const size_t next = std::min(list.size(), at + rng() % 700);
            int atLeast = 0, atMost = 0;
            for (size_t k = at; k < next; ++k) {
                atLeast += list[k] >= pivot;
                atMost += list[k] <= pivot;
            }
            counts.atLeast.push_back(atLeast);
            counts.atMost.push_back(atMost);
            at = next;
        }
        counts.blockStart.push_back(static_cast<int>(list.size()));
        for (int threads : {1, 2}) {
            BigVector<std::int32_t> h(list.begin(), list.end());
            EXPECT_EQ(quickSortFirstOfFresh(h, scratch, threads, 0, &counts), oa[0]);
        }
        // Following the entries of the least cost instead of carrying an order.
        const std::int64_t least = *std::min_element(list.begin(), list.end());
        std::vector<int> places;
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k] == least) places.push_back(static_cast<int>(k));
        for (int threads : {1, 2}) {
            for (int parallelFrom : {1 << 16, 0}) {
                BigVector<std::int32_t> h(list.begin(), list.end()), k(list.begin(), list.end());
                EXPECT_EQ(quickSortFirstOfLeast(h, places, threads, parallelFrom), oa[0]);
                EXPECT_EQ(quickSortFirstOfLeast(k, places, threads, parallelFrom, &counts), oa[0]);
            }
        }
    }
}
