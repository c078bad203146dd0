/*
 * Drives the main window the way a teacher would and checks what comes out of it.
 * newTaskFromSheets creates a task file, writes class and student sheets, imports them through the
 * import windows and checks the row counts. The division window is handled from a zero-delay timer
 * armed before the divide button is clicked, because the test only reads its results after that
 * click returns. The first test divides with a fixed seed and checks that the command-line tool
 * prints the same summary, both for the saved file and for a copy the tool divides itself. The
 * second prints the summary and the whole list to PDF and checks the extracted text.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "../imports/ImportTestSupport.h"
#include "DivisionTestSupport.h"
#include "ShellTestSupport.h"
#include "cli/PdfText.h"
#include "exchange/Workbook.h"
#include "shell/imports/ImportDialog.h"
#include "shell/imports/ImportWindows.h"
#include "shell/imports/ItemTypesDialog.h"
#include "shell/stats/ListOutput.h"
#include "shell/stats/PrintPreviewWindow.h"
#include "stats/StatTable.h"

namespace qhfb::test {
namespace {

// Result of one run of the command-line tool; exitCode stays -1 unless the tool ended normally.
struct Cli {
    int exitCode = -1;
    QString out;
};

// Waits at most two minutes for the tool. Trailing newlines are cut so the output can be compared
// with text joined without a final newline, and a crash reports -1 instead of an exit code.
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
    // Copies every header and cell as text, so figures are compared exactly as displayed, not as
    // stored numbers.
    QTableWidget* grid = summary->grid();
    StatTable t;
    // Each column's hidden state is passed along so the layout can match the tool's own table.
    for (int c = 0; c < grid->columnCount(); ++c)
        t.addColumn(grid->horizontalHeaderItem(c)->text(), grid->isColumnHidden(c));
    for (int r = 0; r < grid->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < grid->columnCount(); ++c) row << grid->item(r, c)->text();
        t.rows.push_back(row);
    }
    return toAlignedText(t);
}

// A new task file in `folder`, then classes and students imported from sheets through the import
// windows, as a teacher does; `type` may change the typing window's choices before 确定.
void newTaskFromSheets(Shell& s, const QString& folder, const QString& taskName,
                       const std::vector<QStringList>& classRows, const std::vector<QStringList>& studentRows,
                       const std::function<void(ItemTypesDialog*)>& type = {}) {
    // Scripted answer to the file dialog: the first name is where newTaskFile creates the task.
    s.prompts.fileNames = {QDir(folder).filePath(taskName)};
    s.w->newTaskFile();
    ASSERT_TRUE(s.w->store().isOpen());
    const QString classFile = QDir(folder).filePath(QStringLiteral("班级.xlsx"));
    const QString studentFile = QDir(folder).filePath(QStringLiteral("学生.xls"));
    // The classes go in as .xlsx and the students as old .xls, so both workbook formats pass
    // through the importer.
    ASSERT_TRUE(writeSheet(classFile, classRows));
    ASSERT_TRUE(writeSheet(studentFile, studentRows, WorkbookBuilder::Format::Xls));
    ImportDialog* importer = importWindows(*s.w)->importDialog();
    // The handler is registered before the button that opens the import window is clicked. Inside
    // it, the sheet name is queued before 打开 so that the file prompt receives it.
    whenShown(importer, [&] {
        s.prompts.fileNames.push_back(classFile);
        QTest::mouseClick(importer->openButton(), Qt::LeftButton);
        QTest::mouseClick(importer->importButton(), Qt::LeftButton);
    });
    QTest::mouseClick(s.w->bigImportClassesButton(), Qt::LeftButton);
    // The header row is not a class, so 6 sheet rows in the first test give 5 classes.
    ASSERT_EQ(s.w->store().db().scalarInt(QStringLiteral("select count(*) from ban")),
              static_cast<int>(classRows.size()) - 1);
    // Importing students brings up the typing window while the import window is open. The nested
    // handler lets `type` change the choices, then Return accepts them.
    ItemTypesDialog* types = importer->typesDialog();
    whenShown(importer, [&] {
        whenShown(types, [&] {
            if (type) type(types);
            QTest::keyClick(types, Qt::Key_Return);
        });
        s.prompts.fileNames.push_back(studentFile);
        QTest::mouseClick(importer->openButton(), Qt::LeftButton);
        QTest::mouseClick(importer->importButton(), Qt::LeftButton);
    });
    QTest::mouseClick(s.w->bigImportStudentsButton(), Qt::LeftButton);
    ASSERT_EQ(s.w->store().db().scalarInt(QStringLiteral("select count(*) from stu")),
              static_cast<int>(studentRows.size()) - 1);
}

TEST(EndToEnd, DivisionFromTheWindowMatchesTheToolOnTheSameSeed) {
    TempDir program, data;
    Shell s{program.root()};
    const QString path = QDir(data.root()).filePath(QStringLiteral("初中分班.qhfb"));
    std::vector<QStringList> classRows{{QStringLiteral("年级"), QStringLiteral("班级")}};
    // Three classes in 初一 and two in 初二, so the summary covers two grades.
    for (int k = 1; k <= 3; ++k) classRows.push_back({QStringLiteral("初一"), QStringLiteral("%1班").arg(k)});
    for (int k = 1; k <= 2; ++k) classRows.push_back({QStringLiteral("初二"), QStringLiteral("%1班").arg(k)});
    std::vector<QStringList> studentRows{{QStringLiteral("姓名"), QStringLiteral("年级"),
                                          QStringLiteral("性别"), QStringLiteral("语文"),
                                          QStringLiteral("数学")}};
    // For i from 0 to 69, i%5<3 puts 42 students in 初一 and 28 in 初二, and i%3==0 makes 24 girls.
    // Odd i adds half a point to 语文, so i=1 gives 60+37+0.5=97.5, while 数学 gives 55+(53%45)=63.
    for (int i = 0; i < 70; ++i)
        studentRows.push_back(
            {QStringLiteral("学生%1").arg(i), i % 5 < 3 ? QStringLiteral("初一") : QStringLiteral("初二"),
             i % 3 ? QStringLiteral("男") : QStringLiteral("女"),
             QString::number(60 + (i * 37) % 40 + (i % 2) * 0.5), QString::number(55 + (i * 53) % 45)});
    newTaskFromSheets(s, data.root(), QStringLiteral("初中分班.qhfb"), classRows, studentRows);
    // An ASSERT failure inside the helper only leaves the helper, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;

    // A copy before the division, for the tool to divide with the same seed.
    const QString copy = QDir(data.root()).filePath(QStringLiteral("副本.qhfb"));
    // The task is closed before copying, so the copy comes from a closed file that has not been
    // divided yet. The task is then reopened in the window.
    s.w->store().closeData();
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(s.w->openTask(path));

    QString shown;
    bool ran = false, hintShown = false;
    // Runs once the division window is showing after the divide click. If it is absent or hidden,
    // nothing happens and `ran` stays false.
    QTimer::singleShot(0, [&] {
        auto* d = s.w->findChild<DivisionDialog*>();
        if (!d || !d->isVisible()) return;
        // The same number is given to the tool's --seed below, so both divisions can be compared.
        d->seedSource = [] { return std::uint64_t{20260913}; };
        // The watch polls every 5 ms. With repeats left at 0, it calls `look` and then presses 关闭
        // on the first summary that opens.
        SummaryWatch watch(d);
        watch.look = [&](SummaryWindow* summary) {
            // The table, then the balance of each grade with a hint saying what the figures mean.
            shown = shownRows(summary) + QLatin1Char('\n') + summary->balanceText();
            hintShown = summary->findChild<QLabel*>(QStringLiteral("balanceHintLabel"))->isVisible();
        };
        d->startButton()->click();
        // One click of 开始 must open the summary exactly once.
        ran = watch.opened == 1;
        // Closing the division window lets the divide click return to the test.
        d->reject();
    });
    s.w->divideButton()->click();
    ASSERT_TRUE(ran);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(hintShown);
    EXPECT_EQ(shown.count(QStringLiteral("均衡度 ")), 2);  // 初一 and 初二
    EXPECT_EQ(shown.count(QStringLiteral("分数层 ")), 2);
    // Closed so the tool reads the division that the window saved to the file.
    s.w->store().closeData();

    const Cli summary = runCli({QStringLiteral("summary"), path});
    ASSERT_EQ(summary.exitCode, 0);
    // The tool's first line is dropped; everything after it must equal the window's table followed
    // by its balance text.
    EXPECT_EQ(summary.out.section(QLatin1Char('\n'), 1), shown);

    // The tool divides the untouched copy with the same seed, and its full summary must match that
    // of the window-divided file.
    ASSERT_EQ(runCli({QStringLiteral("divide"), copy, QStringLiteral("--seed"), QStringLiteral("20260913")})
                  .exitCode,
              0);
    const Cli replay = runCli({QStringLiteral("summary"), copy});
    EXPECT_EQ(replay.out, summary.out);
}

// Runs `work` on the print preview that `open` brings up (from a zero-delay timer), then closes it.
void onPreview(const std::function<void()>& open, const std::function<void(PrintPreviewWindow*)>& work) {
    // The timer is armed before `open` because the preview is inside the call that opens it. Every
    // visible preview is handled, and `seen` is reported only after `open` returns.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PrintPreviewWindow*>(t); p && p->isVisible()) {
                seen = true;
                work(p);
                p->reject();
            }
    });
    open();
    EXPECT_TRUE(seen) << "no print preview";
}

TEST(EndToEnd, LongNamesAndTextCountsReachThePrintedPdf) {
    // The PDFs are checked by extracting their text, which needs pdftotext.
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir program, data;
    Shell s{program.root()};
    // Three classes; thirty students with long names and a level of four values, typed 等次 in
    // the typing window so that it counts and the summary lists its values.
    std::vector<QStringList> classRows{{QStringLiteral("年级"), QStringLiteral("班级")}};
    for (int k = 1; k <= 3; ++k) classRows.push_back({QStringLiteral("初一"), QStringLiteral("%1班").arg(k)});
    // Long names with a middle dot, to check that nothing is cut off in print.
    const QString stems[] = {QStringLiteral("阿卜杜热合曼·买买提江"), QStringLiteral("欧阳娜娜·迪丽热巴"),
                             QStringLiteral("司马相如·古丽米娜尔")};
    std::vector<QStringList> studentRows{{QStringLiteral("姓名"), QStringLiteral("年级"),
                                          QStringLiteral("性别"), QStringLiteral("语文"),
                                          QStringLiteral("等次")}};
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        // The suffix runs from 10 to 39, so all thirty names are distinct and each has two digits,
        // for example stem 0 with 10.
        names << stems[i % 3] + QString::number(i + 10);
        studentRows.push_back({names.last(), QStringLiteral("初一"),
                               i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                               QString::number(60 + (i * 37) % 40), QString(QChar(u'A' + (i * 7) % 4))});
    }
    newTaskFromSheets(s, data.root(), QStringLiteral("长名字.qhfb"), classRows, studentRows,
                      [](ItemTypesDialog* types) {
                          // Finds the sheet's 等次 row in the typing window, makes it current, then
                          // picks 等次 from the type box so that the column is imported as that
                          // type.
                          QTableWidget* list = types->itemList();
                          for (int r = 0; r < list->rowCount(); ++r)
                              if (list->item(r, 1)->text() == QStringLiteral("等次"))
                                  list->setCurrentCell(r, 1);
                          types->setSelectedType(types->typeBox()->findText(QStringLiteral("等次")));
                      });
    if (HasFatalFailure()) return;

    // Divided; the summary prints through the print preview into a PDF.
    const QString summaryPdf = QDir(data.root()).filePath(QStringLiteral("统计表.pdf"));
    QStringList counts;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* d = s.w->findChild<DivisionDialog*>();
        if (!d || !d->isVisible()) return;
        SummaryWatch watch(d);
        watch.look = [&](SummaryWindow* summary) {
            QTableWidget* grid = summary->grid();
            for (int c = 0; c < grid->columnCount(); ++c)
                if (grid->horizontalHeaderItem(c)->text() == QStringLiteral("等次"))
                    for (int r = 0; r < grid->rowCount(); ++r)
                        counts << grid->item(r, c)->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The PDF name is queued before printing so that the save prompt raised from the
            // preview receives it.
            s.prompts.fileNames.push_back(summaryPdf);
            // The preview is opened from inside `look` because the summary window is still open at
            // that point.
            onPreview([&] { summary->findChild<QPushButton*>(QStringLiteral("printButton"))->click(); },
                      [](PrintPreviewWindow* p) {
                          p->findChild<QPushButton*>(QStringLiteral("pdfButton"))->click();
                      });
        };
        d->startButton()->click();
        ran = watch.opened == 1;
        d->reject();
    });
    s.w->divideButton()->click();
    ASSERT_TRUE(ran);
    ASSERT_GE(counts.size(), 9);  // three classes, four levels among thirty students
    // Text from all pages is joined so that a count can be found on any page.
    const QString summaryText = pdfPages(summaryPdf).join(QLatin1Char('\n'));
    for (const QString& count : counts) EXPECT_TRUE(summaryText.contains(count)) << count.toStdString();

    // The whole list printed from the main window's 打印 menu.
    const QString listPdf = QDir(data.root()).filePath(QStringLiteral("名单.pdf"));
    // The main window's list output holds the 打印 menu; the entry named mniPrAll prints the whole
    // list.
    auto* output = s.w->findChild<ListOutput*>();
    s.prompts.fileNames.push_back(listPdf);
    onPreview(
        [&] {
            for (QAction* a : output->printMenu()->actions())
                if (a->objectName() == QLatin1String("mniPrAll")) a->trigger();
        },
        [](PrintPreviewWindow* p) { p->findChild<QPushButton*>(QStringLiteral("pdfButton"))->click(); });
    const QString listText = pdfPages(listPdf).join(QLatin1Char('\n'));
    // No ellipsis means no name was shortened to fit its column.
    EXPECT_FALSE(listText.contains(QStringLiteral("…")));
    for (const QString& name : names) EXPECT_TRUE(listText.contains(name)) << name.toStdString();
}

}  // namespace
}  // namespace qhfb::test
