// The division summary table.
#include <gtest/gtest.h>

#include "School.h"
#include "common/TextHelpers.h"
#include "stats/Summary.h"

using namespace qhfb;
using qhfb::test::School;

namespace {

QStringList row(const StatTable& t, int r) {
    QStringList out;
    for (int c = 0; c < t.columnCount(); ++c) out << t.text(r, c);
    return out;
}

// 1班 of 初一: three boys and two girls in school, a deleted boy; 2班: one girl without 特长;
// an undivided student of 初一; 初二's 1班: one boy.
struct Summary : ::testing::Test {
    School s;
    void SetUp() override {
        const QVariant none;
        const QString g1 = QStringLiteral("初一");
        s.add("甲", g1, "男", 901, none, 80, "音乐", s.b1);
        s.add("乙", g1, "男", 900, none, 80, "美术", s.b1);
        s.add("丙", g1, "男", 900, none, 80, "音乐", s.b1);
        s.add("丁", g1, "女", none, none, 80, "", s.b1);
        s.add("戊", g1, "女", none, none, 80, "", s.b1);
        s.add("己", g1, "男", 100, none, 80, "音乐", s.b1, 1);
        s.add("庚", g1, "女", 700, none, 80, "", s.b2);
        s.add("辛", g1, "男", 100, none, 80, "音乐", 0);
        s.add("壬", "初二", "男", 855, 900, 80, "书法", s.b3);
    }
};

TEST_F(Summary, WholeSchoolListsEveryClassWithDistributionsAndAverages) {
    const SummaryResult r = ReShowBd(s.db(), SummaryMode::school());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info, QStringLiteral("全校分班数据统计:"));
    EXPECT_EQ(r.toggleCaption, QStringLiteral("筛选分班年级 －"));
    const StatTable& t = r.table;
    // Counted items in priority order; 体育 does not count.
    EXPECT_EQ(t.titles, (QStringList{"banid", "年级", "班级", "人数", "性别", "语文均", "数学均", "特长"}));
    EXPECT_TRUE(t.isHidden(0));
    ASSERT_EQ(t.rowCount(), 3);
    // Deleted and undivided students never count; values in value order; three decimals.
    EXPECT_EQ(row(t, 0), (QStringList{QString::number(s.b1), "初一", "1班", "5", "女:2 男:3 ", "90.033", "",
                                      "美术:1 音乐:2 "}));
    // A class without any value of an item gets an empty cell, never the placeholder.
    EXPECT_EQ(row(t, 1), (QStringList{QString::number(s.b2), "初一", "2班", "1", "女:1 ", "70", "", ""}));
    EXPECT_EQ(row(t, 2),
              (QStringList{QString::number(s.b3), "初二", "1班", "1", "男:1 ", "85.5", "90", "书法:1 "}));
    EXPECT_EQ(t.rowGrade, (std::vector<int>{s.j1, s.j1, s.j2}));
    EXPECT_TRUE(s.db().hasTable(QStringLiteral("temp")));
}

TEST_F(Summary, TickedGradesModeNamesTheGradesAndListsOnlyTheirClasses) {
    struct Case {
        QList<int> grades;
        QString info;
        int rows;
    };
    for (const Case& c :
         {Case{{s.j2}, "初二 年级分班数据统计:", 1}, Case{{s.j2, s.j1}, "初一 初二 年级分班数据统计:", 3},
          Case{{}, "年级分班数据统计:", 0}, Case{{s.j1, s.j1}, "初一 年级分班数据统计:", 2}}) {
        const SummaryResult r = ReShowBd(s.db(), SummaryMode::ticked(c.grades));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.info, c.info);
        EXPECT_EQ(r.toggleCaption, QStringLiteral("显示全校数据 ＋"));
        EXPECT_EQ(r.table.rowCount(), c.rows) << c.info.toStdString();
    }
}

TEST_F(Summary, RebuiltOnEveryCall) {
    EXPECT_EQ(ReShowBd(s.db(), SummaryMode::school()).table.text(1, 3), QStringLiteral("1"));
    s.db().exec(QStringLiteral("update stu set banId=? where 姓名=?"), {s.b2, QStringLiteral("辛")});
    const SummaryResult r = ReShowBd(s.db(), SummaryMode::school());
    EXPECT_EQ(r.table.text(1, 3), QStringLiteral("2"));
    EXPECT_EQ(r.table.text(1, 4), QStringLiteral("女:1 男:1 "));
}

TEST(SummaryCut, LongDistributionIsCutAfter250CharactersWithDots) {
    School s;
    // 60 distinct values of 7 characters each ("v001:1 ") make 420 characters.
    QString whole;
    for (int i = 1; i <= 60; ++i) {
        const QString v = QStringLiteral("v%1").arg(i, 3, 10, QLatin1Char('0'));
        s.add(QStringLiteral("生%1").arg(i), QStringLiteral("初一"), QStringLiteral("男"), 800, QVariant(), 0,
              v, s.b1);
        whole += v + QStringLiteral(":1 ");
    }
    const SummaryResult r = ReShowBd(s.db(), SummaryMode::school());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.table.text(0, r.table.column(QStringLiteral("特长"))),
              whole.left(250) + QStringLiteral("..."));
    EXPECT_EQ(r.table.text(0, r.table.column(QStringLiteral("性别"))), QStringLiteral("男:60 "));
}

}  // namespace

namespace {

TEST_F(Summary, FailedRebuildEndsSilentlyWithAnEmptyTable) {
    // A counted item without its column makes the statement fail.
    s.db().exec(QStringLiteral("insert into F(Fid,FName,FMode,R) values(8,'缺失',3,5)"));
    SummaryResult r;
    EXPECT_NO_THROW(r = ReShowBd(s.db(), SummaryMode::school()));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.table.rowCount(), 0);
    EXPECT_EQ(r.info, QStringLiteral("全校分班数据统计:"));
}

TEST(AlignedText, ColumnsLineUpWithWideCharacters) {
    StatTable t;
    t.addColumn(QStringLiteral("banid"), true);
    t.addColumn(QStringLiteral("班级"));
    t.addColumn(QStringLiteral("人数"));
    t.rows = {{1, QStringLiteral("初一1班"), 45}, {2, QStringLiteral("A"), 5.5}};
    EXPECT_EQ(toAlignedText(t), QStringLiteral("班级     人数\n初一1班  45\nA        5.5"));
}

}  // namespace

namespace {

TEST_F(Summary, AfterARunOfEveryGradeTheSummaryOpensForTheWholeSchool) {
    EXPECT_TRUE(summaryModeAfterRun(s.db(), {s.j1, s.j2}).wholeSchool);
    const SummaryMode some = summaryModeAfterRun(s.db(), {s.j2});
    EXPECT_FALSE(some.wholeSchool);
    EXPECT_EQ(ReShowBd(s.db(), some).table.rowCount(), 1);
    // The toggle switches to the whole school and back.
    EXPECT_EQ(ReShowBd(s.db(), {true, some.grades}).table.rowCount(), 3);
}

}  // namespace

namespace {

TEST(SummaryAverages, HalvesRoundToEvenAtThreeDecimals) {
    // Eight students whose stored tenths add up to `sum`: the average is sum / 80, a multiple of
    // 0.0125, so every case sits exactly on a half at the third decimal.
    const struct {
        int sum;
        const char* average;
    } cases[] = {{6001, "75.012"}, {6003, "75.038"}, {6005, "75.062"}, {6007, "75.088"},
                 {6000, "75"},     {6004, "75.05"},  {7999, "99.988"}, {1, "0.012"}};
    for (const auto& c : cases) {
        School s;
        for (int i = 0; i < 8; ++i)
            s.add(QStringLiteral("生%1").arg(i), QStringLiteral("初一"), QStringLiteral("男"),
                  i == 0 ? c.sum - 7 * (c.sum / 8) : c.sum / 8, QVariant(), 0, QString(), s.b2);
        const SummaryResult r = ReShowBd(s.db(), SummaryMode::school());
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.table.rowCount(), 1);
        EXPECT_EQ(r.table.text(0, r.table.column(QStringLiteral("语文均"))), QString::fromLatin1(c.average))
            << c.sum;
    }
}

TEST(SummaryCut, TheCutNeverSplitsACharacterOutsideTheBasicPlane) {
    School s;
    // "a2345678:1 " then "v001😀:1 ", "v002😀:1 " ...: the 250th UTF-16 unit is the first half of an emoji.
    QString whole;
    QStringList values{QStringLiteral("a2345678")};
    for (int i = 1; i <= 40; ++i) values << QStringLiteral("v%1😀").arg(i, 3, 10, QLatin1Char('0'));
    for (const QString& v : values) {
        s.add(QStringLiteral("生") + v, QStringLiteral("初一"), QStringLiteral("男"), 800, QVariant(), 0, v,
              s.b1);
        whole += v + QStringLiteral(":1 ");
    }
    ASSERT_TRUE(whole.at(249).isHighSurrogate());  // the fixture shows the fault of a cut by units
    const SummaryResult r = ReShowBd(s.db(), SummaryMode::school());
    ASSERT_TRUE(r.ok);
    const QString cut = r.table.text(0, r.table.column(QStringLiteral("特长")));
    EXPECT_EQ(cut, leftChars(whole, 250) + QStringLiteral("..."));
    EXPECT_EQ(charCount(cut), 253);
    for (qsizetype i = 0; i < cut.size(); ++i) {
        if (cut.at(i).isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < cut.size() && cut.at(i + 1).isLowSurrogate());
        }
    }
}

}  // namespace
