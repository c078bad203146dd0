// The student import window previewing a sheet of 10,000 students (name, grade, gender, three
// scores, a description, a pre-assigned class) from .xlsx and from .xls: reading the workbook,
// checking the sheet and showing the preview grid. Target: within one second. Prints medians in ms.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchUtil.h"
#include "common/ScriptedPrompts.h"
#include "exchange/StudentImport.h"
#include "exchange/Workbook.h"
#include "shell/DemoTask.h"
#include "shell/imports/ImportDialog.h"
#include "shell/imports/ImportWindows.h"
#include "shell/imports/PreviewTable.h"
#include "shell/main/MainWindow.h"

using namespace qhfb;

int main(int argc, char** argv) {
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    // The student count comes from the first argument, else 10,000.
    const int students = bench::firstArgument(argc, argv, 10000);
    QTemporaryDir tmp;
    const QString task = QDir(tmp.path()).filePath(QStringLiteral("bench.qhfb"));
    createDemoTask(task);

    WorkbookBuilder book;
    const QStringList headers{QStringLiteral("姓名"), QStringLiteral("年级"), QStringLiteral("性别"),
                              QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"),
                              QStringLiteral("特长"), QStringLiteral("班级")};
    for (int c = 0; c < headers.size(); ++c) book.setText(1, c + 1, headers[c]);
    // A fixed seed, so the same sheet comes back on every run.
    QRandomGenerator rng(7);
    for (int s = 0; s < students; ++s) {
        const int r = s + 2;
        book.setText(r, 1, QStringLiteral("学生%1").arg(s + 1));
        // Odd rows go to 初一 and even rows to 初二.
        book.setText(r, 2, s % 2 ? QStringLiteral("初一") : QStringLiteral("初二"));
        book.setText(r, 3, rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女"));
        for (int i = 0; i < 3; ++i) book.setNumber(r, 4 + i, rng.bounded(1001) / 10.0);
        // Every seventh student has 美术 as 特长; the others leave the cell empty.
        if (s % 7 == 0) book.setText(r, 7, QStringLiteral("美术"));
        // Every 50th student gets a pre-assigned class, 1班 to 4班.
        if (s % 50 == 0) book.setText(r, 8, QStringLiteral("%1班").arg(1 + rng.bounded(4)));
    }
    const QString xlsx = QDir(tmp.path()).filePath(QStringLiteral("学生.xlsx"));
    const QString xls = QDir(tmp.path()).filePath(QStringLiteral("学生.xls"));
    if (!book.save(xlsx, WorkbookBuilder::Format::Xlsx) || !book.save(xls, WorkbookBuilder::Format::Xls)) {
        std::printf("cannot write the sheets\n");
        return 1;
    }

    ScriptedPrompts prompts;
    MainWindow w(prompts, tmp.path());
    w.setDesktopHooks({});
    if (!w.openTask(task)) {
        std::printf("cannot open the task\n");
        return 1;
    }
    ImportDialog* d = w.findChild<ImportWindows*>(QStringLiteral("ImportWindows"))->importDialog();
    // The dialog is prepared and shown once, before any timing, so the timed runs only load
    // sheets.
    d->prepare(ImportDialog::Kind::Students, StudentImportMode::Append);
    d->show();
    // Lets the dialog show before the clock starts, so its first layout is not counted.
    QApplication::processEvents();
    int worst = 0;
    for (const QString& path : {xlsx, xls}) {
        // Each run loads the sheet, scrolls the preview to its last row and handles pending
        // events, so the time includes painting the grid.
        const double ms = bench::medianMs(5, [&] {
            d->loadSheet(path);
            d->preview()->scrollToBottom();
            QApplication::processEvents();  // the grid painted
        });
        // The parts: the workbook read alone, and the sheet check on top of it.
        const double read = bench::medianMs(5, [&] { (void)readFirstSheet(path); });
        // The sheet is read once outside the timed check, so `check` measures the sheet check
        // alone.
        const SheetData sheet = readFirstSheet(path).sheet;
        const double check = bench::medianMs(5, [&] {
            ScriptedPrompts quiet;
            (void)checkStudentSheet(sheet, w.store().db(), StudentImportMode::Append, quiet);
        });
        // loadSheet without the scroll or the painting; the difference from `ms` is the drawing.
        const double load = bench::medianMs(5, [&] { d->loadSheet(path); });
        std::printf("  loadSheet alone %.1f ms\n", load);
        std::printf("  of which reading the workbook %.1f ms, checking the sheet %.1f ms\n", read, check);
        // The preview counts as loaded only with students + 1 grid rows and an enabled import
        // button.
        const bool ok = d->preview()->gridRows() == students + 1 && d->importButton()->isEnabled();
        std::printf("preview %d students from %s: %.1f ms median%s\n", students,
                    qPrintable(QFileInfo(path).suffix()), ms, ok ? "" : " (NOT LOADED)");
        // Either format failing to load or taking over 1000 ms makes the exit code 1.
        if (!ok || ms > 1000) worst = 1;
    }
    std::printf("target: within 1000 ms each\n");
    return worst;
}
