// The balance report of a divided grade, against figures worked out by hand or counted anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "School.h"
#include "stats/BalanceReport.h"

using namespace qhfb;
using qhfb::test::School;

namespace {

// 初一: 1班 甲 男 90.1 音乐, 乙 男 90.0 美术, 丙 女 85.5 美术, 丁 女 (语文 '') no 特长, and a deleted boy
// with 10.0; 2班 庚 女 70.0, 辛 男 70.5 音乐; 3班 has nobody; an undivided boy with 10.0. 数学 is empty
// everywhere. 初二: one class, one boy. 初三: students, none in a class.
struct BalanceReportTest : ::testing::Test {
    School s;
    int b4 = 0;
    void SetUp() override {
        const QVariant none;
        const QString g1 = QStringLiteral("初一");
        b4 = s.addClass(s.j1, QStringLiteral("3班"));
        s.add("甲", g1, "男", 901, none, 80, "音乐", s.b1);
        s.add("乙", g1, "男", 900, none, 10, "美术", s.b1);
        s.add("丙", g1, "女", 855, none, 80, "美术", s.b1);
        s.add("丁", g1, "女", QString(""), none, 80, "", s.b1);
        s.add("己", g1, "男", 100, none, 80, "美术", s.b1, 1);
        s.add("庚", g1, "女", 700, none, 80, "", s.b2);
        s.add("辛", g1, "男", 705, none, 80, "音乐", s.b2);
        s.add("子", g1, "男", 100, 100, 80, "美术", 0);
        s.add("壬", "初二", "男", 855, 900, 80, "书法", s.b3);
        const int j3 = s.addGrade(QStringLiteral("初三"));
        s.addClass(j3, QStringLiteral("1班"));
        s.add("癸", "初三", "女", 600, 600, 80, "书法", 0);
    }
};

}  // namespace

TEST_F(BalanceReportTest, FiguresOfAHandMadeGrade) {
    const std::vector<GradeBalance> r = balanceReport(s.db());
    ASSERT_EQ(r.size(), 2u);  // 初三 has nobody in a class
    // 语文: 1班 (90.1+90.0+85.5)/3 = 88.5333 ('' is no score), 2班 70.25: gap 18.2833.
    // 数学: nobody has a score. 性别: 男 2 and 1, 女 2 and 1 (the empty 3班 takes no part).
    // 特长: 美术 2 in 1班 and missing from 2班; 音乐 1 and 1. 语文 scores: 3 in 1班, 2 in 2班.
    EXPECT_EQ(formatBalanceLine(r[0]),
              QStringLiteral("均衡度 初一: 性别 1  语文 18.28（有分人数差 1）  数学 -  特长 2"));
    EXPECT_EQ(r[0].classes, 2);
    EXPECT_EQ(r[0].items[1].gapHundredths, 1828);
    EXPECT_EQ(
        formatBalanceLine(r[1]),
        QStringLiteral("均衡度 初二: 性别 0  语文 0.00（有分人数差 0）  数学 0.00（有分人数差 0）  特长 0"));
}

TEST_F(BalanceReportTest, ChosenGradesInTheOrderGiven) {
    const std::vector<GradeBalance> r =
        balanceReport(s.db(), {QStringLiteral("初三"), QStringLiteral("初二"), QStringLiteral("高一")});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(formatBalanceLine(r[0]), QStringLiteral("均衡度 初三: 性别 0  语文 -  数学 -  特长 0"));
    EXPECT_EQ(r[1].grade, QStringLiteral("初二"));
}

TEST_F(BalanceReportTest, GapsRoundHalfUpExactly) {
    // Class means in tenths: a/b, c/d. The gap is 10*(a/b - c/d) hundredths.
    struct Case {
        QList<int> one, two;
        QString gap;
    };
    const Case cases[] = {
        {{1001, 1000}, {1000}, "0.05"},                   // 0.05 exactly
        {{1001, 1000, 1000, 1000}, {1000}, "0.03"},       // 0.025 rounds up
        {{999}, {1000, 1000, 1000, 999}, "0.08"},         // order of the classes does not matter: 0.075
        {{1000, 1000, 1000}, {999, 1000, 1000}, "0.03"},  // 0.0333
        {{1000}, {1000}, "0.00"},
    };
    for (const Case& c : cases) {
        School t;
        for (int v : c.one) t.add("甲", "初一", "男", v, QVariant(), 0, "", t.b1);
        for (int v : c.two) t.add("乙", "初一", "男", v, QVariant(), 0, "", t.b2);
        const std::vector<GradeBalance> r = balanceReport(t.db());
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].items[1].gapHundredths, QString(c.gap).remove(QLatin1Char('.')).toInt())
            << c.one.size() << " / " << c.two.size();
        EXPECT_EQ(r[0].items[1].scoredGap, std::abs(c.one.size() - c.two.size()));
    }
}

// The layer figures against a count made here from the students themselves: the grade's lines from
// its in-school students (an empty score counting 0, as for the side bar), then per class the students
// with a score at or above a top line or at or below the bottom line. Scores fall on a coarse grid
// so that lines fall on ties; 数学 is too sparse to have a top-10 line above 0.
TEST(BalanceReportLayers, EqualARecountFromTheStudents) {
    School t;
    const std::vector<int> classes{t.b1, t.b2, t.addClass(t.j1, QStringLiteral("3班")), 0};
    struct Row {
        QVariant chinese, maths;
        int ban = 0, state = 0;
    };
    std::vector<Row> rows;
    std::mt19937 rng(5);
    for (int i = 0; i < 97; ++i) {
        Row r;
        if (rng() % 10) r.chinese = static_cast<int>(300 + 50 * (rng() % 14));
        if (rng() % 12 == 0) r.maths = static_cast<int>(rng() % 1000);
        r.ban = classes[rng() % classes.size()];
        r.state = rng() % 15 == 0 ? 1 : 0;
        rows.push_back(r);
        t.add(QStringLiteral("生%1").arg(i), QStringLiteral("初一"),
              rng() % 2 ? QStringLiteral("男") : QStringLiteral("女"), r.chinese, r.maths, 80, QString(),
              r.ban, r.state);
    }
    auto recount = [&](auto score) {
        std::vector<int> all;
        for (const Row& r : rows)
            if (r.state == 0) all.push_back(score(r).isNull() ? 0 : score(r).toInt());
        std::sort(all.rbegin(), all.rend());
        const int n = static_cast<int>(all.size());
        const int top10 = all[(n + 9) / 10 - 1], top20 = all[(n + 4) / 5 - 1],
                  bottom = all[(9 * n + 9) / 10 - 1];
        std::array<int, 3> gaps{-1, -1, -1};
        if (top10 <= 0) return gaps;
        std::map<int, std::array<int, 3>> counts;
        for (const Row& r : rows) {
            if (r.state != 0 || r.ban == 0) continue;
            std::array<int, 3>& c = counts[r.ban];
            if (score(r).isNull()) continue;
            const int v = score(r).toInt();
            c[0] += v >= top10;
            c[1] += v >= top20;
            c[2] += v <= bottom;
        }
        for (size_t l = 0; l < 3; ++l) {
            int most = 0, least = 1 << 30;
            for (const auto& [ban, c] : counts) {
                most = std::max(most, c[l]);
                least = std::min(least, c[l]);
            }
            gaps[l] = most - least;
        }
        return gaps;
    };
    const std::array<int, 3> chinese = recount([](const Row& r) { return r.chinese; });
    const std::array<int, 3> maths = recount([](const Row& r) { return r.maths; });
    ASSERT_GT(chinese[0], 0) << "a grade this uneven has some layer difference";
    ASSERT_EQ(maths[0], -1);

    const GradeBalance b = balanceReport(t.db()).front();
    ASSERT_EQ(b.items[1].name, QStringLiteral("语文"));
    EXPECT_EQ(b.items[1].layerGaps, chinese);
    EXPECT_EQ(b.items[2].layerGaps, maths);
    EXPECT_EQ(formatLayerLine(b), QStringLiteral("分数层 初一: 语文 前10% 差 %1  前20% 差 %2  后10% 差 %3")
                                      .arg(chinese[0])
                                      .arg(chinese[1])
                                      .arg(chinese[2]));
}
