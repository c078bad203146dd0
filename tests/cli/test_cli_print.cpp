// qhfb print: the window's pages as a PDF, read back as text.
#include <gtest/gtest.h>

#include <QFile>

#include "cli/CliRunner.h"
#include "cli/PdfText.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

// 300 students of 初一 over six classes, each with a name no other name contains.
struct PrintSchool {
    test::TaskFixture fx;
    QStringList names;
    // Every name is recorded in order, so the tests can look for each one in the printed text.
    PrintSchool() {
        const int jiid = fx.addGrade(QStringLiteral("初一"));
        QList<int> classes;
        // Student i goes to classes[i % 6], so each class gets 50 of the 300 students.
        for (int c = 1; c <= 6; ++c) classes << fx.addClass(jiid, QStringLiteral("%1班").arg(c));
        fx.setItems(
            {{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}, {QStringLiteral("数学"), 2, 3}});
        const QString family = QStringLiteral("赵钱孙李周吴郑王冯陈");
        for (int i = 0; i < 300; ++i) {
            // The number is padded to three digits and closed by 号: i = 7 gives 王学007号. No name
            // can then occur inside another, which the count == 1 check below relies on.
            const QString name = family.at(i % 10) + QStringLiteral("学%1号").arg(i, 3, 10, QLatin1Char('0'));
            names << name;
            // Values follow the item order set above: 性别, 语文, 数学.
            fx.addStudent(name, QStringLiteral("初一"),
                          {i % 2 ? QStringLiteral("男") : QStringLiteral("女"), 600 + (i * 7) % 400,
                           550 + (i * 13) % 450},
                          classes[i % 6]);
        }
        fx.store().closeData();
    }
};

class CliPrint : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApp();
        // Without pdftotext, pdfPages would return nothing, so the test is skipped rather than
        // failed.
        if (!test::havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    }
    // Built anew for each test, so every test prints from its own fixture file.
    PrintSchool school;
    test::TempDir out;
};

TEST_F(CliPrint, StudentListPagesCarryHeaderFooterAndEveryName) {
    const QString pdf = out.path(QStringLiteral("名单.pdf"));
    const test::CliResult r =
        test::runCli({QStringLiteral("print"), school.fx.path(), QStringLiteral("--what"),
                      QStringLiteral("students"), QStringLiteral("--out"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList pages = test::pdfPages(pdf);
    const int n = static_cast<int>(pages.size());
    // 300 names must run past one page, so the per-page header and footer checks cover several
    // pages.
    ASSERT_GT(n, 1);
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(pages[k].contains(QStringLiteral("学生名单（全校）"))) << k;
        // The footer uses an ASCII comma and the total page count, checked on every page.
        EXPECT_TRUE(pages[k].contains(QStringLiteral("第%1页,共%2页").arg(k + 1).arg(n))) << k;
        EXPECT_TRUE(pages[k].contains(QStringLiteral("姓名"))) << "title row repeats on page " << k;
    }
    const QString all = pages.join(QLatin1Char('\n'));
    // Each name exactly once across all pages: no row is lost or repeated at a page break.
    for (const QString& name : school.names) EXPECT_EQ(all.count(name), 1) << name.toStdString();
}

TEST_F(CliPrint, EveryTableHasItsHeaderAndTheNodeIsNamed) {
    const struct {
        QStringList args;
        QString expected;
        bool footer;
    } cases[] = {
        {{"--what", "students", "--grade", "初一"}, "学生名单（初一）", true},
        {{"--what", "students", "--class", "3"}, "学生名单（3班）", true},
        {{"--what", "averages"}, "平均分统计：", true},
        {{"--what", "layers", "--layer", "bottom10"}, "语文末10％", true},
        {{"--what", "summary"}, "分班情况统计表", false},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A separate PDF for each case, so one case's file can never satisfy another's checks.
        const QString pdf = out.path(QStringLiteral("t%1.pdf").arg(i++));
        QStringList args{QStringLiteral("print"), school.fx.path(), QStringLiteral("--out"), pdf};
        args << c.args;
        const test::CliResult r = test::runCli(args);
        ASSERT_EQ(r.exitCode, 0) << c.expected.toStdString() << r.err.toStdString();
        const QStringList pages = test::pdfPages(pdf);
        ASSERT_FALSE(pages.isEmpty()) << c.expected.toStdString();
        EXPECT_TRUE(pages[0].contains(c.expected)) << pages[0].toStdString();
        // Compared as a bool: the footer must be present exactly when the case expects it.
        EXPECT_EQ(pages[0].contains(QStringLiteral("第1页,共%1页").arg(pages.size())), c.footer)
            << c.expected.toStdString();
    }
}

TEST_F(CliPrint, RefusesWhatItCannotPrint) {
    const QString pdf = out.path(QStringLiteral("x.pdf"));
    const struct {
        QStringList args;
        int exit;
    } cases[] = {
        {{"--what", "students", "--out", out.path(QStringLiteral("x.xls"))}, 2},
        {{"--what", "everything", "--out", pdf}, 2},
        {{"--what", "students", "--grade", "高三", "--out", pdf}, 1},
        {{"--what", "students", "--grade", "初一", "--class", "1", "--out", pdf}, 1},
    };
    for (const auto& c : cases) {
        QStringList args{QStringLiteral("print"), school.fx.path()};
        args << c.args;
        EXPECT_EQ(test::runCli(args).exitCode, c.exit) << c.args.join(' ').toStdString();
    }
    // None of the cases wrote the PDF.
    EXPECT_FALSE(QFile::exists(pdf));
}

// Two grades that both have a 1班; 30 long names; a counted text item 等次 with four values.
struct LongNameSchool {
    test::TaskFixture fx;
    QStringList names;
    int chuer1 = 0;
    LongNameSchool() {
        const int j1 = fx.addGrade(QStringLiteral("初一"));
        const int j2 = fx.addGrade(QStringLiteral("初二"));
        const int b1 = fx.addClass(j1, QStringLiteral("1班"));
        chuer1 = fx.addClass(j2, QStringLiteral("1班"));
        fx.setItems({{QStringLiteral("语文"), 2, 1}, {QStringLiteral("等次"), 3, 2}});
        // Long names with a middle dot, so a column too narrow for them would have to cut them
        // short.
        const QString stems[] = {QStringLiteral("阿卜杜热合曼·买买提江"), QStringLiteral("欧阳娜娜·迪丽热巴"),
                                 QStringLiteral("司马相如·古丽米娜")};
        // 初一 1班: A 5, B 9, C 16 (30 students); 初二 1班: A 1, D 7.
        for (int i = 0; i < 30; ++i) {
            // The number is i + 10, so 10..39, all two digits; for example, i = 0 gives
            // 阿卜杜热合曼·买买提江10.
            const QString name = stems[i % 3] + QString::number(i + 10);
            names << name;
            // Thresholds 5 and 14 give 5 A, 9 B and 16 C.
            const char* grade = i < 5 ? "A" : i < 14 ? "B" : "C";
            fx.addStudent(name, QStringLiteral("初一"), {600 + i, QString::fromLatin1(grade)}, b1);
        }
        // In 初二, only student 0 has A; the other seven have D.
        for (int i = 0; i < 8; ++i)
            fx.addStudent(QStringLiteral("学生%1").arg(i), QStringLiteral("初二"),
                          {700, QString::fromLatin1(i == 0 ? "A" : "D")}, chuer1);
        fx.store().closeData();
    }
};

TEST_F(CliPrint, LongNamesAndTextCountsReachThePaperWhole) {
    LongNameSchool longs;
    const struct {
        QStringList args;
        QStringList expected;
    } cases[] = {
        {{"--what", "students"}, longs.names},
        {{"--what", "summary"}, {"A:5", "B:9", "C:16", "A:1", "D:7"}},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString pdf = out.path(QStringLiteral("long%1.pdf").arg(i++));
        QStringList args{QStringLiteral("print"), longs.fx.path(), QStringLiteral("--out"), pdf};
        args << c.args;
        ASSERT_EQ(test::runCli(args).exitCode, 0);
        const QString all = test::pdfPages(pdf).join(QLatin1Char('\n'));
        // No ellipsis anywhere: no name or count was cut short to fit its cell.
        EXPECT_FALSE(all.contains(QStringLiteral("…")));
        for (const QString& e : c.expected)
            EXPECT_TRUE(all.contains(e)) << e.toStdString() << all.toStdString();
    }
}

TEST_F(CliPrint, GradeOptionNarrowsTheStatisticsAndClassIsForStudentsOnly) {
    LongNameSchool two;
    // The class is given by its id. Both grades have a 1班, so the student list heading has to name
    // the grade as well.
    const QString cls = QString::number(two.chuer1);
    const struct {
        QStringList args;
        int exit;
        QStringList present, absent;
    } cases[] = {
        {{"--what", "averages"}, 0, {"年级", "初一", "初二"}, {}},
        {{"--what", "averages", "--grade", "初二"}, 0, {"初二"}, {"初一"}},
        {{"--what", "layers", "--grade", "初一"}, 0, {"初一"}, {"初二"}},
        {{"--what", "summary", "--grade", "初二"}, 0, {"D:7"}, {"C:16"}},
        {{"--what", "students", "--class", cls}, 0, {"学生名单（初二 1班）"}, {"阿卜杜热合曼"}},
        {{"--what", "averages", "--class", cls}, 1, {}, {}},
        {{"--what", "summary", "--class", cls}, 1, {}, {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString pdf = out.path(QStringLiteral("g%1.pdf").arg(i++));
        QStringList args{QStringLiteral("print"), two.fx.path(), QStringLiteral("--out"), pdf};
        args << c.args;
        const test::CliResult r = test::runCli(args);
        ASSERT_EQ(r.exitCode, c.exit) << c.args.join(' ').toStdString() << r.err.toStdString();
        // Refused cases must mention --class in their error and write no PDF.
        if (c.exit != 0) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("--class"))) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(pdf));
            continue;
        }
        const QString all = test::pdfPages(pdf).join(QLatin1Char('\n'));
        for (const QString& p : c.present)
            EXPECT_TRUE(all.contains(p)) << p.toStdString() << all.toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(all.contains(a)) << a.toStdString() << all.toStdString();
    }
}

}  // namespace
