/*
 * Drives the program through a fixed sequence of screens and saves each one as a PNG. A demo task
 * is generated in a temporary folder and a MainWindow is opened on it with ScriptedPrompts. Before
 * each shot the window is steered by selecting tree nodes and list modes. Feature windows are shot
 * by the shoot* helpers, which receive a SaveShot bound to the target folder. The success of each
 * shot is and-ed into one flag. Each entry point returns 0 only when every shot was saved, and 1
 * otherwise or when the folder cannot be made or the task cannot be opened.
 */
#include "shell/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include "common/ScriptedPrompts.h"
#include "printing/PrintJobs.h"
#include "shell/DemoTask.h"
#include "shell/FeatureWindows.h"
#include "shell/WidgetPrompts.h"
#include "shell/division/SummaryWindow.h"
#include "shell/main/ClassTree.h"
#include "shell/main/MainWindow.h"
#include "shell/main/StudentList.h"
#include "shell/main/WelcomeWindow.h"
#include "stats/Export.h"
#include "shell/stats/ChartWindow.h"
#include "shell/stats/ListOutput.h"
#include "shell/stats/PrintPreviewWindow.h"

namespace qhfb {

namespace {
// Pending events are processed first, so that layout and painting reach their final state before
// grab renders the widget. The path and the outcome are printed to standard output, as in "saved
// shots/01-welcome.png".
bool save(QWidget* w, const QString& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = w->grab().save(path);
    QTextStream(stdout) << (ok ? "saved " : "failed ") << path << Qt::endl;
    return ok;
}
// A grade of twenty classes with long names and a counted text item: the detail chart, a printed
// page of long names and the summary's text column.
bool shootWideTask(MainWindow& w, const QString& task, const SaveShot& save) {
    if (!w.openTask(task)) return false;
    bool ok = true;
    // A window is shot only if the main window has one as a child; a missing window is skipped
    // without failing the run. Inside this function, `save` is the SaveShot parameter, which hides
    // the three-argument helper, so shots go to the caller's folder.
    if (auto* chart = w.findChild<ChartWindow*>()) {
        chart->show();
        QTableWidget* items = chart->itemList();
        for (int r = 0; r < items->rowCount(); ++r)
            if (items->item(r, 0)->text() == QStringLiteral("语文")) items->setCurrentCell(r, 0);
        ok &= save(chart, QStringLiteral("chart-20-classes"));
        chart->hide();
    }
    ClassTree* tree = w.classTree();
    tree->selectNode(tree->indexOf(2, 5));  // every fifth student of 5班 has a long name
    if (auto* output = w.findChild<ListOutput*>()) {
        PrintPreviewWindow* preview = output->previewWindow();
        // The preview gets the print job for the students now shown in the list, with a setup
        // built from the list's selected caption.
        preview->setJob(output->shownStudentsPrint(), printing::studentListSetup(output->selectedCaption()));
        preview->show();
        QApplication::processEvents();
        ok &= save(preview, QStringLiteral("print-long-names"));
        preview->hide();
    }
    if (auto* summary = w.findChild<SummaryWindow*>()) {
        summary->prepareForSchool();
        summary->show();
        ok &= save(summary, QStringLiteral("summary-text"));
        summary->hide();
    }
    return ok;
}
}  // namespace

// The save dialog of 导出 and the message after it, built as the program's real prompts build them.
static bool shootRealDialogs(MainWindow& w, const QString& taskFolder, const SaveShot& saveShot) {
    // Something to list: an earlier export and a folder beside the task.
    QDir(taskFolder).mkpath(QStringLiteral("往年名单"));
    // Writes a 23 KiB file of zero bytes, so the dialog lists a file with a size next to the
    // folder. If the open fails, the list simply shows no file.
    QFile earlier(QDir(taskFolder).filePath(QStringLiteral("初一学生名单.xls")));
    if (earlier.open(QIODevice::WriteOnly)) earlier.write(QByteArray(23 * 1024, '\0'));
    earlier.close();
    WidgetPrompts real(&w);
    // The hint returns the task folder, which startFolder takes whenever no last folder is set.
    real.setFolderHint([taskFolder] { return taskFolder; });
    QFileDialog dialog(&w);
    // Uses the same preparation as a real export: the save mode that asks before overwriting, and
    // a relative proposed name that proposedPath puts into the start folder.
    real.prepareFileDialog(dialog, WidgetPrompts::Mode::SaveAskingOverwrite, QStringLiteral("导出"), kExportFilter,
                           QStringLiteral("学生名单"));
    dialog.resize(760, 460);
    dialog.show();
    // The dialog's file list is read in the background.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 800) QApplication::processEvents(QEventLoop::AllEvents, 50);
    bool ok = saveShot(&dialog, QStringLiteral("file-dialog"));
    dialog.hide();
    QMessageBox done(&w);
    // prepareMessageBox only configures the box, so it gets the real icon and text without the
    // exec that messageWithIcon would run and wait on.
    WidgetPrompts::prepareMessageBox(done, Prompts::Icon::Information, QString(), kExportDone);
    done.setStandardButtons(QMessageBox::Ok);
    done.show();
    ok &= saveShot(&done, QStringLiteral("export-done"));
    done.hide();
    return ok;
}

int saveScreenshots(const QString& folder) {
    if (!QDir().mkpath(folder)) return 1;
    // Everything the run creates lives in this temporary folder, which QTemporaryDir removes when
    // it goes out of scope.
    QTemporaryDir tmp;
    const QString demo = QDir(tmp.path()).filePath(QStringLiteral("演示分班数据.qhfb"));
    createDemoTask(demo);

    ScriptedPrompts prompts;
    MainWindow w(prompts, tmp.path());
    w.setDesktopHooks({});
    w.resize(1366, 800);
    w.show();
    bool ok = true;

    WelcomeWindow* welcome = w.welcome();
    // Both welcome layouts are shot: first without a task to continue, then with the demo task
    // offered.
    welcome->setContinueLayout(false);
    welcome->show();
    ok &= save(welcome, folder, QStringLiteral("01-welcome"));
    welcome->setContinueLayout(true, demo);
    ok &= save(welcome, folder, QStringLiteral("02-welcome-continue"));
    welcome->hide();

    // Every later shot needs the task, so a failure here returns 1 after only the two welcome
    // shots.
    if (!w.openTask(demo)) return 1;
    ClassTree* tree = w.classTree();
    const struct {
        int kind;
        int id;
        const char* name;
    } nodes[] = {{0, 0, "school"}, {1, 1, "grade"}, {2, 2, "class"}, {3, -1, "undivided"}};
    // 01 and 02 went to the welcome window, so numbering starts at 3. Four nodes in two modes give
    // 03-main-school-select through 10-main-undivided-edit.
    int shot = 3;
    for (const auto& n : nodes) {
        tree->selectNode(tree->indexOf(n.kind, n.id));
        for (bool edit : {false, true}) {
            w.studentList()->setEditMode(edit);
            // Row 2 is made current in every shot, so each shot shows a current row.
            w.studentList()->setCurrentRow(2);
            ok &= save(&w, folder,
                       QStringLiteral("%1-main-%2-%3")
                           .arg(shot++, 2, 10, QLatin1Char('0'))
                           .arg(QString::fromLatin1(n.name),
                                edit ? QStringLiteral("edit") : QStringLiteral("select")));
        }
    }
    // Back to select mode before the remaining shots.
    w.studentList()->setEditMode(false);

    // The smallest main window: nothing may overlap or be cut.
    tree->selectNode(0);
    // The window is shot at its minimum size and then returned to the 1366×800 the other shots
    // use.
    w.resize(w.minimumSize());
    ok &= save(&w, folder, QStringLiteral("main-small"));
    w.resize(1366, 800);

    // Captures folder by reference. That is sound because every helper call finishes before this
    // function returns.
    const SaveShot saveShot = [&folder](QWidget* widget, const QString& name) {
        return save(widget, folder, name);
    };
    tree->selectNode(0);
    ok &= shootDivisionWindows(w, saveShot);
    // Right after the public run, before the preset windows' shots change the data it read.
    ok &= shootPublication(w, saveShot);
    ok &= shootPresetWindows(w, saveShot);
    ok &= shootStatsWindows(w, saveShot);
    ok &= shootImportWindows(w, saveShot);
    ok &= shootRealDialogs(w, tmp.path(), saveShot);
    // A second generated task, opened by shootWideTask after all shots of the demo task.
    const QString wide = QDir(tmp.path()).filePath(QStringLiteral("二十个班.qhfb"));
    createWideDemoTask(wide);
    ok &= shootWideTask(w, wide, saveShot);
    w.close();
    return ok ? 0 : 1;
}

// Repeats the start-up of saveScreenshots but takes only two shots: the welcome window with the
// continue layout, and the main window at node 0 with row 2 current. The return codes are the
// same: 0 or 1.
int saveHidpiScreenshots(const QString& folder) {
    if (!QDir().mkpath(folder)) return 1;
    QTemporaryDir tmp;
    const QString demo = QDir(tmp.path()).filePath(QStringLiteral("演示分班数据.qhfb"));
    createDemoTask(demo);
    ScriptedPrompts prompts;
    MainWindow w(prompts, tmp.path());
    w.setDesktopHooks({});
    w.resize(1366, 800);
    w.show();
    WelcomeWindow* welcome = w.welcome();
    welcome->setContinueLayout(true, demo);
    welcome->show();
    bool ok = save(welcome, folder, QStringLiteral("hidpi-welcome"));
    welcome->hide();
    if (!w.openTask(demo)) return 1;
    w.classTree()->selectNode(0);
    w.studentList()->setCurrentRow(2);
    ok &= save(&w, folder, QStringLiteral("hidpi-main"));
    w.close();
    return ok ? 0 : 1;
}

}  // namespace qhfb
