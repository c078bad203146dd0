#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "../imports/ImportTestSupport.h"
#include "DivisionTestSupport.h"
#include "ShellTestSupport.h"
#include "exchange/Workbook.h"
#include "shell/imports/ImportDialog.h"
#include "shell/imports/ImportWindows.h"
#include "shell/imports/ItemTypesDialog.h"
#include "stats/StatTable.h"

namespace qhfb::test {
namespace {

struct Cli {
    int exitCode = -1;
    QString out;
};

Cli runCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QHFB_CLI_PATH), args);
    p.waitForFinished(120000);
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, out};
}

// What the summary window shows, laid out the way the command-line tool prints a table.
QString shownRows(SummaryWindow* summary) {
    QTableWidget* grid = summary->grid();
    StatTable t;
    for (int c = 0; c < grid->columnCount(); ++c)
        t.addColumn(grid->horizontalHeaderItem(c)->text(), grid->isColumnHidden(c));
    for (int r = 0; r < grid->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < grid->columnCount(); ++c) row << grid->item(r, c)->text();
        t.rows.push_back(row);
    }
    return toAlignedText(t);
}

TEST(EndToEnd, DivisionFromTheWindowMatchesTheToolOnTheSameSeed) {
    TempDir program, data;
    Shell s{program.root()};
    const QString path = QDir(data.root()).filePath(QStringLiteral("初中分班.qhfb"));
    s.prompts.fileNames = {path};
    s.w->newTaskFile();
    ASSERT_TRUE(s.w->store().isOpen());

    // Classes and students imported from sheets through the import windows, as a teacher does.
    std::vector<QStringList> classRows{{QStringLiteral("年级"), QStringLiteral("班级")}};
    for (int k = 1; k <= 3; ++k) classRows.push_back({QStringLiteral("初一"), QStringLiteral("%1班").arg(k)});
    for (int k = 1; k <= 2; ++k) classRows.push_back({QStringLiteral("初二"), QStringLiteral("%1班").arg(k)});
    std::vector<QStringList> studentRows{{QStringLiteral("姓名"), QStringLiteral("年级"),
                                          QStringLiteral("性别"), QStringLiteral("语文"),
                                          QStringLiteral("数学")}};
    for (int i = 0; i < 70; ++i)
        studentRows.push_back(
            {QStringLiteral("学生%1").arg(i), i % 5 < 3 ? QStringLiteral("初一") : QStringLiteral("初二"),
             i % 3 ? QStringLiteral("男") : QStringLiteral("女"),
             QString::number(60 + (i * 37) % 40 + (i % 2) * 0.5), QString::number(55 + (i * 53) % 45)});
    const QString classFile = QDir(data.root()).filePath(QStringLiteral("班级.xlsx"));
    const QString studentFile = QDir(data.root()).filePath(QStringLiteral("学生.xls"));
    ASSERT_TRUE(writeSheet(classFile, classRows));
    ASSERT_TRUE(writeSheet(studentFile, studentRows, WorkbookBuilder::Format::Xls));
    ImportDialog* importer = importWindows(*s.w)->importDialog();
    whenShown(importer, [&] {
        s.prompts.fileNames.push_back(classFile);
        QTest::mouseClick(importer->openButton(), Qt::LeftButton);
        QTest::mouseClick(importer->importButton(), Qt::LeftButton);
    });
    QTest::mouseClick(s.w->bigImportClassesButton(), Qt::LeftButton);
    ASSERT_EQ(s.w->store().db().scalarInt(QStringLiteral("select count(*) from ban")), 5);
    ItemTypesDialog* types = importer->typesDialog();
    whenShown(importer, [&] {
        whenShown(types, [&] { QTest::keyClick(types, Qt::Key_Return); });
        s.prompts.fileNames.push_back(studentFile);
        QTest::mouseClick(importer->openButton(), Qt::LeftButton);
        QTest::mouseClick(importer->importButton(), Qt::LeftButton);
    });
    QTest::mouseClick(s.w->bigImportStudentsButton(), Qt::LeftButton);
    ASSERT_EQ(s.w->store().db().scalarInt(QStringLiteral("select count(*) from stu")), 70);

    // A copy before the division, for the tool to divide with the same seed.
    const QString copy = QDir(data.root()).filePath(QStringLiteral("副本.qhfb"));
    s.w->store().closeData();
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(s.w->openTask(path));

    QString shown;
    bool ran = false, hintShown = false;
    QTimer::singleShot(0, [&] {
        auto* d = s.w->findChild<DivisionDialog*>();
        if (!d || !d->isVisible()) return;
        d->seedSource = [] { return std::uint64_t{20260913}; };
        SummaryWatch watch(d);
        watch.look = [&](SummaryWindow* summary) {
            // The table, then the balance of each grade with a hint saying what the figures mean.
            shown = shownRows(summary) + QLatin1Char('\n') + summary->balanceText();
            hintShown = summary->findChild<QLabel*>(QStringLiteral("balanceHintLabel"))->isVisible();
        };
        d->startButton()->click();
        ran = watch.opened == 1;
        d->reject();
    });
    s.w->divideButton()->click();
    ASSERT_TRUE(ran);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(hintShown);
    EXPECT_EQ(shown.count(QStringLiteral("均衡度 ")), 2);  // 初一 and 初二
    s.w->store().closeData();

    const Cli summary = runCli({QStringLiteral("summary"), path});
    ASSERT_EQ(summary.exitCode, 0);
    EXPECT_EQ(summary.out.section(QLatin1Char('\n'), 1), shown);

    ASSERT_EQ(runCli({QStringLiteral("divide"), copy, QStringLiteral("--seed"), QStringLiteral("20260913")})
                  .exitCode,
              0);
    const Cli replay = runCli({QStringLiteral("summary"), copy});
    EXPECT_EQ(replay.out, summary.out);
}

}  // namespace
}  // namespace qhfb::test
