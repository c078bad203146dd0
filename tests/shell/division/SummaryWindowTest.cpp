#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "DivisionTestSupport.h"
#include "ShellTestSupport.h"
#include "cli/PdfText.h"

namespace qhfb::test {
namespace {

struct SummaryCase : ::testing::Test {
    School school;
    TempDir program, out;
    Shell s{program.root()};
    SummaryWindow* summary = nullptr;
    void SetUp() override {
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        s.w->store().db().exec(QStringLiteral("update stu set 语文=1000 where stuId=?"), {school.qianqi});
        summary = s.w->findChild<DivisionDialog*>()->summaryWindow();
        summary->prepareForSchool();
        summary->show();
    }
    void TearDown() override { summary->hide(); }
    QTableWidget* grid() { return summary->grid(); }
    int column(const QString& title) {
        for (int c = 0; c < grid()->columnCount(); ++c)
            if (grid()->horizontalHeaderItem(c)->text() == title) return c;
        return -1;
    }
    QStringList columnTexts(int c) {
        QStringList v;
        for (int r = 0; r < grid()->rowCount(); ++r) v << grid()->item(r, c)->text();
        return v;
    }
};

TEST_F(SummaryCase, WholeSchoolRowsColoursAndNumericSorting) {
    EXPECT_EQ(summary->windowTitle(), QStringLiteral("分班统计"));
    EXPECT_FALSE(summary->findChild<QPushButton*>(QStringLiteral("repeatButton"))->isVisible());
    EXPECT_FALSE(summary->findChild<QPushButton*>(QStringLiteral("toggleButton"))->isVisible());
    EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("infoLabel"))->text(),
              QStringLiteral("全校分班数据统计:"));
    ASSERT_EQ(grid()->rowCount(), 3);
    EXPECT_TRUE(grid()->isColumnHidden(0));
    // Grades alternate: 初一 (id 1) light, 初三 (id 2) on the button face.
    EXPECT_EQ(grid()->item(0, 1)->background().color(), QColor(251, 249, 240));
    EXPECT_EQ(grid()->item(2, 1)->background().color(), summary->palette().color(QPalette::Button));
    EXPECT_EQ(columnTexts(column(QStringLiteral("性别"))),
              (QStringList{QStringLiteral("男:1 "), QStringLiteral("女:1 "), QStringLiteral("男:1 ")}));

    const int chinese = column(QStringLiteral("语文均"));
    ASSERT_GE(chinese, 0);
    grid()->sortByColumn(chinese, Qt::AscendingOrder);
    EXPECT_EQ(columnTexts(chinese), (QStringList{"70", "85.5", "100"}));
    grid()->sortByColumn(chinese, Qt::DescendingOrder);
    EXPECT_EQ(columnTexts(chinese), (QStringList{"100", "85.5", "70"}));
}

TEST_F(SummaryCase, ExportAndPrintWriteFilesAndShowThem) {
    const QString table = QDir(out.root()).filePath(QStringLiteral("统计"));
    const QString pdf = QDir(out.root()).filePath(QStringLiteral("打印"));
    s.prompts.fileNames = {table + QStringLiteral(".htm"), pdf};
    summary->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    EXPECT_TRUE(QFileInfo(table + QStringLiteral(".htm")).size() > 0);
    EXPECT_TRUE(s.prompts.shown.contains(QStringLiteral("导出完成")));
    summary->findChild<QPushButton*>(QStringLiteral("printButton"))->click();
    EXPECT_TRUE(QFileInfo(pdf + QStringLiteral(".pdf")).size() > 0);
    EXPECT_EQ(s.shown, (QStringList{table + QStringLiteral(".htm"), pdf + QStringLiteral(".pdf")}));
}

TEST_F(SummaryCase, AfterARunTheSeedDeepSwitchAndFingerprintGoWithTheTable) {
    const QString hex(64, QLatin1Char('A'));
    summary->prepareAfterRun({school.chuyi, school.chusan}, false, QStringLiteral("随机种子：5（深度均衡）"), hex);
    EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("seedLabel"))->text(),
              QStringLiteral("随机种子：5（深度均衡）　数据指纹 AAAA-AAAA-AAAA-AAAA…"));
    const QString table = QDir(out.root()).filePath(QStringLiteral("统计.htm"));
    const QString pdf = QDir(out.root()).filePath(QStringLiteral("打印.pdf"));
    s.prompts.fileNames = {table, pdf};
    summary->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    summary->findChild<QPushButton*>(QStringLiteral("printButton"))->click();
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("随机种子：5（深度均衡）")));
    EXPECT_TRUE(html.contains(QStringLiteral("数据指纹：") + hex)) << "the full value";
    if (havePdfToText()) {
        const QString printed = pdfPages(pdf).join('\n');
        EXPECT_TRUE(printed.contains(QStringLiteral("随机种子：5（深度均衡）"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(hex)) << printed.toStdString();
    }
    // The side bar's summary names no run.
    summary->prepareForSchool();
    EXPECT_FALSE(summary->findChild<QLabel*>(QStringLiteral("seedLabel"))->isVisible());
}

}  // namespace
}  // namespace qhfb::test
