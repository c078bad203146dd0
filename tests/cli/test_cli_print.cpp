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
    PrintSchool() {
        const int jiid = fx.addGrade(QStringLiteral("初一"));
        QList<int> classes;
        for (int c = 1; c <= 6; ++c) classes << fx.addClass(jiid, QStringLiteral("%1班").arg(c));
        fx.setItems(
            {{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}, {QStringLiteral("数学"), 2, 3}});
        const QString family = QStringLiteral("赵钱孙李周吴郑王冯陈");
        for (int i = 0; i < 300; ++i) {
            const QString name = family.at(i % 10) + QStringLiteral("学%1号").arg(i, 3, 10, QLatin1Char('0'));
            names << name;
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
        if (!test::havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    }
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
    ASSERT_GT(n, 1);
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(pages[k].contains(QStringLiteral("学生名单（全校）"))) << k;
        EXPECT_TRUE(pages[k].contains(QStringLiteral("第%1页,共%2页").arg(k + 1).arg(n))) << k;
        EXPECT_TRUE(pages[k].contains(QStringLiteral("姓名"))) << "title row repeats on page " << k;
    }
    const QString all = pages.join(QLatin1Char('\n'));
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
        const QString pdf = out.path(QStringLiteral("t%1.pdf").arg(i++));
        QStringList args{QStringLiteral("print"), school.fx.path(), QStringLiteral("--out"), pdf};
        args << c.args;
        const test::CliResult r = test::runCli(args);
        ASSERT_EQ(r.exitCode, 0) << c.expected.toStdString() << r.err.toStdString();
        const QStringList pages = test::pdfPages(pdf);
        ASSERT_FALSE(pages.isEmpty()) << c.expected.toStdString();
        EXPECT_TRUE(pages[0].contains(c.expected)) << pages[0].toStdString();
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
    EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
