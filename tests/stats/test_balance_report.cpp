// The balance line of a divided grade, against figures worked out by hand.
#include <gtest/gtest.h>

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
