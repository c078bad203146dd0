#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "DivisionTestSupport.h"
#include "ShellTestSupport.h"
#include "exchange/ClassImport.h"
#include "exchange/StudentImport.h"
#include "exchange/Workbook.h"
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

SheetData sheetOf(const std::vector<QStringList>& rows) {
    SheetData s;
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty()) s.setText(static_cast<int>(r) + 1, c + 1, rows[r][c]);
    return s;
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
    Database& db = s.w->store().db();

    // Classes and students stored through the exchange core, as the import windows do.
    std::vector<QStringList> classRows{{QStringLiteral("年级"), QStringLiteral("班级")}};
    for (int k = 1; k <= 3; ++k) classRows.push_back({QStringLiteral("初一"), QStringLiteral("%1班").arg(k)});
    for (int k = 1; k <= 2; ++k) classRows.push_back({QStringLiteral("初二"), QStringLiteral("%1班").arg(k)});
    const ClassSheetCheck classes = checkClassSheet(sheetOf(classRows), db, s.prompts);
    ASSERT_TRUE(storeClasses(db, classes));
    std::vector<QStringList> studentRows{{QStringLiteral("姓名"), QStringLiteral("年级"),
                                          QStringLiteral("性别"), QStringLiteral("语文"),
                                          QStringLiteral("数学")}};
    for (int i = 0; i < 70; ++i)
        studentRows.push_back(
            {QStringLiteral("学生%1").arg(i), i % 5 < 3 ? QStringLiteral("初一") : QStringLiteral("初二"),
             i % 3 ? QStringLiteral("男") : QStringLiteral("女"),
             QString::number(60 + (i * 37) % 40 + (i % 2) * 0.5), QString::number(55 + (i * 53) % 45)});
    const StudentSheetCheck students =
        checkStudentSheet(sheetOf(studentRows), db, StudentImportMode::Reimport, s.prompts);
    ASSERT_TRUE(students.ok) << students.messages.join('\n').toStdString();
    ASSERT_EQ(storeStudents(db, students, s.prompts), 70);
    ASSERT_TRUE(s.w->reopenTask());

    // A copy before the division, for the tool to divide with the same seed.
    const QString copy = QDir(data.root()).filePath(QStringLiteral("副本.qhfb"));
    s.w->store().closeData();
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(s.w->openTask(path));

    QString shown;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* d = s.w->findChild<DivisionDialog*>();
        if (!d || !d->isVisible()) return;
        d->seedSource = [] { return std::uint64_t{20260913}; };
        SummaryWatch watch(d);
        watch.look = [&](SummaryWindow* summary) { shown = shownRows(summary); };
        d->startButton()->click();
        ran = watch.opened == 1;
        d->reject();
    });
    s.w->divideButton()->click();
    ASSERT_TRUE(ran);
    ASSERT_FALSE(shown.isEmpty());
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
