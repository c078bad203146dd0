/*
 * Drives the main window's export actions through real Qt save and folder dialogs and real message
 * boxes, then checks the files they produce. The RealShell fixture builds the window with
 * WidgetPrompts, makes the prompts' folder hint the current task's folder, swaps the file-manager
 * hook for one that only records paths, and opens the task before each test. Each test queues its
 * answers on a RealDialogs before triggering an action, and checks done() right after the trigger
 * to see that every queued step found and answered its window.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include "RealDialogs.h"
#include "ShellTestSupport.h"
#include "division/DivisionRun.h"
#include "exchange/Workbook.h"
#include "shell/ApplicationSetup.h"
#include "shell/WidgetPrompts.h"
#include "shell/division/DivisionDialog.h"
#include "shell/division/SummaryWindow.h"
#include "shell/main/ClassTree.h"
#include "shell/stats/ListOutput.h"

namespace qhfb::test {
namespace {

// The main window with the real message boxes and file dialogs, as the program builds it.
struct RealShell : ::testing::Test {
    School school;
    TempDir program;
    WidgetPrompts prompts;
    QStringList shownFiles;
    std::unique_ptr<MainWindow> w;
    static void SetUpTestSuite() { setUpApplication(*qApp); }
    void SetUp() override {
        w = std::make_unique<MainWindow>(prompts, program.root());
        prompts.setParent(w.get());
        // The hint is the absolute folder of the store's current file, so every dialog first opens
        // beside the task; ClassListsGoWhereTheDialogsSay checks this start folder.
        prompts.setFolderHint([this] { return QFileInfo(w->store().currentPath()).absolutePath(); });
        DesktopHooks hooks;
        // Only records the path, so tests can compare shownFiles.last() with the file the export
        // wrote.
        hooks.showInFileManager = [this](const QString& path) { shownFiles << path; };
        w->setDesktopHooks(hooks);
        w->resize(1200, 700);
        w->show();
        // A failing ASSERT in SetUp ends the test, so no test body runs without an open task.
        ASSERT_TRUE(w->openTask(school.fx.path()));
    }
    void TearDown() override { w->close(); }
    // The save dialog starts in this folder, so a bare typed name is written here.
    QString besideTask(const QString& name) const {
        return QDir(QFileInfo(school.fx.path()).absolutePath()).filePath(name);
    }
    // Looks actions up by objectName and returns nullptr when none matches; callers trigger the
    // result directly.
    static QAction* action(QMenu* menu, const char* name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
};

// An unreadable file gives an empty string, so the contains checks fail instead of the test
// crashing.
QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// 导出 → 所选学生名单 through the real save dialog: the file lands beside the task under the typed
// name with the chosen type's extension, holds the shown class and says so.
TEST_F(RealShell, ExportingTheShownClassWritesTheChosenType) {
    w->classTree()->selectNode(w->classTree()->indexOf(2, school.ban1));
    ListOutput* output = w->findChild<ListOutput*>();
    // Filter 1 gives .xls and filter 2 gives .htm; a fresh RealDialogs per pass keeps
    // messages.at(0) and done() about this pass only.
    for (int type : {1, 2}) {
        RealDialogs dialogs;
        dialogs.chooseFile(type, QStringLiteral("一班名单%1").arg(type));
        dialogs.acceptMessage();
        action(output->exportMenu(), "mniOutMinDang")->trigger();
        ASSERT_TRUE(dialogs.done()) << type;
        const QString written =
            besideTask(QStringLiteral("一班名单%1.%2").arg(type).arg(type == 1 ? "xls" : "htm"));
        ASSERT_TRUE(QFileInfo::exists(written)) << written.toStdString();
        EXPECT_EQ(dialogs.messages.at(0).text, QStringLiteral("导出完成"));
        EXPECT_EQ(dialogs.messages.at(0).icon, QMessageBox::Information);
        EXPECT_EQ(shownFiles.last(), written);
        if (type == 1) {
            const SheetReadResult read = readFirstSheet(written);
            ASSERT_TRUE(read.ok) << read.error.toStdString();
            QStringList names;
            // Sheet rows and columns are read from 1 to their counts, gathering every cell's text.
            for (int r = 1; r <= read.sheet.rowCount(); ++r)
                for (int c = 1; c <= read.sheet.columnCount(); ++c) names << read.sheet.text(r, c);
            // Only the selected class is exported: 张三 must appear and 李四 must not.
            EXPECT_TRUE(names.contains(QStringLiteral("张三")));
            EXPECT_FALSE(names.contains(QStringLiteral("李四")));
        } else {
            const QString html = fileText(written);
            EXPECT_TRUE(html.contains(QStringLiteral("张三")));
            EXPECT_FALSE(html.contains(QStringLiteral("李四")));
        }
    }
}

// 各班名单 through the real dialogs: the workbook of the selected grade with the .xlsx type chosen, then
// a file per class into a folder picked in the folder dialog (which starts beside the task).
TEST_F(RealShell, ClassListsGoWhereTheDialogsSay) {
    w->classTree()->selectNode(w->classTree()->indexOf(1, school.chuyi));
    ListOutput* output = w->findChild<ListOutput*>();
    RealDialogs dialogs;
    // Filter 2 is the .xlsx type here, so the bare name 各班 becomes 各班.xlsx.
    dialogs.chooseFile(2, QStringLiteral("各班"));
    dialogs.acceptMessage();
    action(output->exportMenu(), "mniOutClassSheets")->trigger();
    ASSERT_TRUE(dialogs.done());
    const QString book = besideTask(QStringLiteral("各班.xlsx"));
    const SheetReadResult read = readFirstSheet(book);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.sheet.text(1, 1), QStringLiteral("初一 1班"));
    EXPECT_EQ(shownFiles.last(), book);

    const QString folder = besideTask(QStringLiteral("名单"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty name and a folder: the step goes to the folder and presses Open with nothing typed.
    dialogs.chooseFile(1, QString(), folder);
    dialogs.acceptMessage();
    action(output->exportMenu(), "mniOutClassFiles")->trigger();
    ASSERT_TRUE(dialogs.done());
    // Index 1 is the folder dialog, as the workbook's dialog was index 0; directory is recorded
    // before the step moves it, so this is where the dialog started.
    EXPECT_EQ(dialogs.fileDialogs.at(1).directory, QFileInfo(school.fx.path()).absolutePath());
    // Sorted by name, the folder must hold exactly one .xlsx per class and nothing else.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("初一 1班.xlsx"), QStringLiteral("初一 2班.xlsx")}));
    EXPECT_EQ(dialogs.messages.at(1).text, QStringLiteral("导出完成"));
}

// The division summary's 导出 with 网页文件 chosen writes a web page, not an Excel file.
TEST_F(RealShell, SummaryExportFollowsTheChosenType) {
    SummaryWindow* summary = w->findChild<DivisionDialog*>()->summaryWindow();
    summary->prepareForSchool();
    summary->show();
    RealDialogs dialogs;
    dialogs.chooseFile(2, QStringLiteral("分班统计"));
    dialogs.acceptMessage();
    summary->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    ASSERT_TRUE(dialogs.done());
    const QString written = besideTask(QStringLiteral("分班统计.htm"));
    ASSERT_TRUE(QFileInfo::exists(written));
    // Checking that no .xls exists shows the chosen type decides, not a default type.
    EXPECT_FALSE(QFileInfo::exists(besideTask(QStringLiteral("分班统计.xls"))));
    EXPECT_TRUE(fileText(written).contains(QStringLiteral("<table"), Qt::CaseInsensitive));
    EXPECT_EQ(dialogs.messages.at(0).text, QStringLiteral("导出完成"));
    summary->hide();
}

}  // namespace
}  // namespace qhfb::test
