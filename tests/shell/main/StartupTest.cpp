/*
 * Tests how the main window starts and moves between task files. Covered are the welcome window's
 * two layouts, the recent-files menu, a file given on the command line, files that cannot be
 * opened or made, the left panel and its links, the visibility switches, backup and reopen, and
 * the version check. The Shell helper records every prompt in prompts.shown, every path shown in
 * the file manager in shown, and every link in opened. Answers and file names must be queued in
 * prompts before the call that asks for them. Tests that need recent files write the ini with
 * saveIni before startUp, because startUp reads it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ShellTestSupport.h"
#include "settings/Settings.h"
#include "shell/main/ClassTree.h"
#include "shell/stats/StatsSideBar.h"
#include "shell/main/StudentList.h"
#include "shell/main/WelcomeWindow.h"
#include "shell/main/VersionCheck.h"
#include "taskstore/TaskFile.h"

namespace qhfb::test {
namespace {

// Finds a child by object name and returns false if there is none. It uses isVisibleTo(root), so
// the answer does not depend on whether root itself is on screen.
bool shownIn(QWidget* root, const char* name) {
    QWidget* w = root->findChild<QWidget*>(QString::fromLatin1(name));
    return w && w->isVisibleTo(root);
}

// Starts with no ini and no file: the welcome window, default settings, and a clean exit.
TEST(Startup, FirstStartWithoutIniShowsNormalWelcomeAndEndsWhenClosed) {
    TempDir program;
    Shell s(program.root());
    // An empty argument list means no file was given on the command line, so the welcome window is
    // shown.
    s.w->startUp({});
    WelcomeWindow* welcome = s.w->welcome();
    ASSERT_TRUE(welcome->isVisible());
    EXPECT_FALSE(welcome->continueLayout());
    EXPECT_FALSE(shownIn(welcome, "btnOpen1"));
    const Settings& st = s.w->settings();
    // With no ini every gui switch starts on and lightOpen starts at 1.
    EXPECT_TRUE(st.guiYuse && st.guiLight && st.guiFenban && st.guiField && st.guiInput && st.guiRight);
    EXPECT_EQ(st.lightOpen, 1);

    welcome->reject();  // closed without an open: the main window closes and the settings are written
    EXPECT_FALSE(s.w->isVisible());
    EXPECT_TRUE(QFile::exists(iniPathFor(program.root())));
}

// Checks the continue layout, the recent menu, and what the first recent item does from the main
// window.
TEST(Startup, ContinueLayoutAndRecentMenu) {
    School school;
    TempDir program;
    const QString missing = program.path(QStringLiteral("gone.qhfb"));
    {
        RecentFiles recent;
        // Entry 0 is a real task file. Entry 1 is a path that is never created, to check how a
        // missing file is shown.
        recent.setPaths({school.fx.path(), missing});
        ASSERT_TRUE(saveIni(iniPathFor(program.root()), program.root(), Settings{}, recent));
    }
    Shell s(program.root());
    s.w->startUp({});
    WelcomeWindow* welcome = s.w->welcome();
    // The continue layout is chosen because entry 0 exists, and Label3 shows that entry's path.
    ASSERT_TRUE(welcome->continueLayout());
    EXPECT_EQ(welcome->findChild<QLabel*>(QStringLiteral("Label3"))->text(), school.fx.path());

    QMenu menu;
    s.w->addRecentItems(&menu);
    // There is one action for each recent path, whether or not its file exists.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->objectName(), QStringLiteral("actionRecentFile0"));
    // The existing entry 0 is the menu's default. When entry 0 is missing there is no default, as
    // the next test shows.
    EXPECT_EQ(menu.defaultAction(), menu.actions()[0]);
    EXPECT_TRUE(menu.actions()[0]->isEnabled());
    EXPECT_FALSE(menu.actions()[1]->isEnabled());  // the file has gone

    // 继续上次数据 opens entry 0 and closes the welcome window.
    QTest::mouseClick(welcome->findChild<QPushButton*>(QStringLiteral("btnOpen1")), Qt::LeftButton);
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_TRUE(s.w->isVisible());
    EXPECT_EQ(s.w->store().currentPath(), school.fx.path());
    EXPECT_EQ(s.w->windowTitle(), QStringLiteral("青禾分班   (") + school.fx.path() + QLatin1Char(')'));
    // Index 0 is the whole-school node, matching the five rows checked next.
    EXPECT_EQ(s.w->classTree()->selectedIndex(), 0);
    EXPECT_EQ(s.w->studentList()->model()->rowCount(), 5);  // the whole school in school

    // In the main window the first recent item is the open file: shown in the file manager.
    s.w->openRecentFile(0);
    // With that file already open, the item only asks the file manager to show it, so shown
    // records the path and the task stays open.
    EXPECT_EQ(s.shown, QStringList{school.fx.path()});
    EXPECT_TRUE(s.w->store().isOpen());
}

// Checks the recent-files menu from the welcome window, once with entry 0 missing and once with it
// present.
TEST(Startup, WelcomeMenuOfRecentFiles) {
    School school;
    TempDir program;
    const QString missing = program.path(QStringLiteral("gone.qhfb"));
    // Writes an ini with the given paths and then calls startUp. The Shell is made before the ini
    // is written, so this relies on startUp being where the ini is read. An ASSERT that fails here
    // returns only from the lambda.
    auto start = [&](const QStringList& paths, Shell& s) {
        RecentFiles recent;
        recent.setPaths(paths);
        ASSERT_TRUE(saveIni(iniPathFor(program.root()), program.root(), Settings{}, recent));
        s.w->startUp({});
    };
    {
        // Entry 0 has gone: the normal layout, its item disabled and not the default.
        Shell s(program.root());
        start({missing, school.fx.path()}, s);
        EXPECT_FALSE(s.w->welcome()->continueLayout());
        QMenu menu;
        s.w->addRecentItems(&menu);
        ASSERT_EQ(menu.actions().size(), 2);
        EXPECT_FALSE(menu.actions()[0]->isEnabled());
        EXPECT_EQ(menu.defaultAction(), nullptr);
        // Closes the welcome window without opening anything, so the scope ends the same way the
        // first test does.
        s.w->welcome()->reject();
    }
    {
        // From the welcome window the first item opens its file rather than showing it.
        Shell s(program.root());
        start({school.fx.path()}, s);
        // While the welcome window is up, item 0 opens its file instead of showing it, and the
        // welcome window closes.
        s.w->openRecentFile(0);
        EXPECT_TRUE(s.shown.isEmpty());
        EXPECT_FALSE(s.w->welcome()->isVisible());
        EXPECT_EQ(s.w->store().currentPath(), school.fx.path());
    }
}

// Checks that a failing "continue" leaves the welcome window open.
TEST(Startup, ContinueWithAFileThatFailsKeepsTheWelcomeWindow) {
    TempDir program;
    const QString junk = program.path(QStringLiteral("junk.qhfb"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Any content without the task-file format is enough for openTask to refuse the file.
    f.write("no task file");
    f.close();
    {
        RecentFiles recent;
        recent.setPaths({junk});
        ASSERT_TRUE(saveIni(iniPathFor(program.root()), program.root(), Settings{}, recent));
    }
    Shell s(program.root());
    s.w->startUp({});
    WelcomeWindow* welcome = s.w->welcome();
    ASSERT_TRUE(welcome->continueLayout());
    QTest::mouseClick(welcome->findChild<QPushButton*>(QStringLiteral("btnOpen1")), Qt::LeftButton);
    // The refusal is told; the user may still make a new task or choose another file.
    EXPECT_EQ(s.prompts.shown, QStringList{msg::notTaskFile(junk)});
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_TRUE(s.w->isVisible());
    // noSave stays off after this failure, unlike a failing recent file opened from the main
    // window below.
    EXPECT_FALSE(s.w->store().noSave());
}

// A file given on the command line skips the welcome window. Closing the window writes the closed
// marker into the file and records the file in the ini.
TEST(Startup, CommandLineFileSkipsWelcomeAndCloseMarksIt) {
    School school;
    TempDir program;
    {
        Shell s(program.root());
        s.w->startUp({school.fx.path()});
        EXPECT_FALSE(s.w->welcome()->isVisible());
        ASSERT_TRUE(s.w->store().isOpen());
        s.w->close();
    }
    QFile f(school.fx.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first 16 bytes of the file must equal taskfile::closedMarker() once the window has
    // closed it.
    EXPECT_EQ(f.read(16), taskfile::closedMarker());
    RecentFiles recent;
    Settings st;
    loadIni(iniPathFor(program.root()), program.root(), st, recent);
    EXPECT_EQ(recent.entry(0), school.fx.path());
}

// A recent file that fails to open from the main window closes the window, sets noSave, and leaves
// no ini behind.
TEST(Startup, RecentFileThatFailsToOpenEndsWithoutSaving) {
    School school;
    TempDir program;
    const QString junk = program.path(QStringLiteral("junk.qhfb"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no task file");
    f.close();
    Shell s(program.root());
    // Opening the junk file directly only returns false, and a good task can still be opened
    // afterwards.
    ASSERT_TRUE(s.w->openTask(junk) == false);
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    // The recent list is set directly, so entry 1 is the junk file without going through an open.
    s.w->store().recentFiles().setPaths({school.fx.path(), junk});
    s.w->openRecentFile(1);
    EXPECT_EQ(s.prompts.shown.last(), msg::notTaskFile(junk));
    EXPECT_FALSE(s.w->isVisible());
    EXPECT_TRUE(s.w->store().noSave());
    EXPECT_FALSE(QFile::exists(iniPathFor(program.root())));
}

// Checks the collapse button and the help and contact links.
TEST(Startup, CollapseHandleAndLinks) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    EXPECT_FALSE(s.w->leftPanelCollapsed());
    QTest::mouseClick(s.w->findChild<QToolButton*>(QStringLiteral("collapseButton")), Qt::LeftButton);
    EXPECT_TRUE(s.w->leftPanelCollapsed());
    s.w->toggleLeftPanel();
    // Collapsing and then toggling brings the left panel back to 233 pixels wide.
    EXPECT_EQ(s.w->findChild<QWidget*>(QStringLiteral("leftPanel"))->width(), 233);

    // Both the help button and the contact label open a link. opened keeps them in the order they
    // were clicked.
    QTest::mouseClick(s.w->findChild<QToolButton*>(QStringLiteral("helpButton")), Qt::LeftButton);
    QTest::mouseClick(s.w->findChild<QLabel*>(QStringLiteral("contactLabel")), Qt::LeftButton);
    EXPECT_EQ(s.opened, (QStringList{QStringLiteral("https://update.invalid/fbhelp/7.html"),
                                     QStringLiteral("https://update.invalid/fb.html")}));
    EXPECT_TRUE(s.w->findChild<QLabel*>(QStringLiteral("contactLabel"))
                    ->text()
                    .endsWith(QStringLiteral("版本：5.21 <2024.9.7>")));
}

// Checks that a non-task file picked in the open dialog is refused and the open task is kept.
TEST(Startup, OpeningANonTaskFileKeepsTheOpenOne) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    const QString junk = program.path(QStringLiteral("junk.qhfb"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no task file at all");
    f.close();
    // The queued name is what the open dialog returns to openTaskFile.
    s.prompts.fileNames.push_back(junk);
    s.w->openTaskFile();
    EXPECT_EQ(s.prompts.shown, QStringList{msg::notTaskFile(junk)});
    EXPECT_TRUE(s.w->store().isOpen());
    EXPECT_EQ(s.w->store().currentPath(), school.fx.path());
    // The tree and list still show the first school: 8 nodes and 5 rows.
    EXPECT_EQ(s.w->classTree()->nodeCount(), 8);
    EXPECT_EQ(s.w->studentList()->model()->rowCount(), 5);
}

// Checks that a new, empty task shows the big import buttons.
TEST(Startup, NewTaskFromTheMenuShowsBigImportButtons) {
    TempDir program;
    Shell s(program.root());
    s.w->settings().guiInput = false;
    // The name is given without the suffix. newTaskFile adds .qhfb, as checked below, and
    // dialogTitles records the title of the dialog that asked.
    s.prompts.fileNames.push_back(program.path(QStringLiteral("新任务")));
    s.w->newTaskFile();
    ASSERT_TRUE(s.w->store().isOpen());
    EXPECT_EQ(s.prompts.dialogTitles, QStringList{QStringLiteral("新建分班文件")});
    EXPECT_TRUE(s.w->store().currentPath().endsWith(QStringLiteral("新任务.qhfb")));
    // An empty task: the big import buttons stand in for tree and list, whatever `input` says.
    EXPECT_TRUE(shownIn(s.w.get(), "bigImportClassesButton"));
    EXPECT_TRUE(shownIn(s.w.get(), "bigImportStudentsButton"));
    EXPECT_FALSE(shownIn(s.w.get(), "tvBan"));
    EXPECT_FALSE(shownIn(s.w.get(), "db1"));
    EXPECT_FALSE(shownIn(s.w.get(), "displayOptionsButton"));
}

// Checks that a new task in a folder that does not exist fails and keeps the open task.
TEST(Startup, NewTaskThatCannotBeMadeKeepsTheOpenOne) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    // The path's folders do not exist, so the new file cannot be made. Exactly one prompt reports
    // this.
    s.prompts.fileNames.push_back(program.path(QStringLiteral("no/such/folder/新任务")));
    s.w->newTaskFile();
    EXPECT_EQ(s.prompts.shown.size(), 1);
    EXPECT_TRUE(s.w->store().isOpen());
    EXPECT_EQ(s.w->store().currentPath(), school.fx.path());
    EXPECT_EQ(s.w->classTree()->nodeCount(), 8);
    EXPECT_EQ(s.w->studentList()->model()->rowCount(), 5);
}

// Checks which widgets show with input, right and light switched off. The import buttons, the
// right scroll box and the light image are hidden. The big import buttons are hidden too, because
// this task is not empty.
TEST(Startup, VisibilityFollowsTaskAndSwitches) {
    School school;
    TempDir program;
    Shell s(program.root());
    s.w->settings().guiInput = false;
    s.w->settings().guiRight = false;
    s.w->settings().guiLight = false;
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    QWidget* w = s.w.get();
    for (const char* name : {"importClassesButton", "importStudentsButton", "batchModifyButton", "ScrollBoxRight", "imgLight",
                             "Label4", "bigImportClassesButton", "bigImportStudentsButton"})
        EXPECT_FALSE(shownIn(w, name)) << name;
    for (const char* name : {"tvBan", "pnlBanTop", "pnlBanBot", "db1", "pnlStuTop2", "presetButton", "divideButton",
                             "itemsButton", "displayOptionsButton"})
        EXPECT_TRUE(shownIn(w, name)) << name;

    // Settings changed directly take effect only when applyVisibility is called.
    s.w->settings().guiInput = true;
    s.w->settings().guiRight = true;
    s.w->applyVisibility();
    for (const char* name : {"importClassesButton", "importStudentsButton", "batchModifyButton", "ScrollBoxRight"})
        EXPECT_TRUE(shownIn(w, name)) << name;
}

// Checks that a backup is written, shown in the file manager, and that the task is reopened at
// whole-school scope.
TEST(Startup, BackupReopensAndShowsTheCopy) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    ClassTree* tree = s.w->classTree();
    // Narrows the list to class ban1 (one row), so the reopen afterwards is visible as five rows.
    tree->selectNode(tree->indexOf(2, school.ban1));
    ASSERT_EQ(s.w->studentList()->model()->rowCount(), 1);
    const QString target = program.path(QStringLiteral("备份"));
    s.prompts.fileNames.push_back(target);
    s.w->backUpTaskFile();
    // The backup gets the .qhfb suffix and is shown in the file manager, not opened.
    EXPECT_EQ(s.shown, QStringList{target + QStringLiteral(".qhfb")});
    EXPECT_TRUE(QFile::exists(target + QStringLiteral(".qhfb")));
    EXPECT_TRUE(s.w->store().isOpen());
    EXPECT_EQ(s.w->studentList()->model()->rowCount(), 5);  // the whole school again

    // A taken name is refused and nothing is reopened.
    s.prompts.fileNames.push_back(target);
    // A backup to a name that is already taken is refused with kNoOverwrite.
    s.w->backUpTaskFile();
    EXPECT_EQ(s.prompts.shown.last(), msg::kNoOverwrite);
}

// Checks that reopenTask with a node selects that node and leaves the deleted scope.
TEST(Startup, ReopenSelectsTheNodeOfInterest) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    // rbDel is found only as a QWidget, so it is checked through its checked property. This puts
    // the list in the deleted scope before the reopen.
    s.w->studentList()->findChild<QWidget*>(QStringLiteral("rbDel"))->setProperty("checked", true);
    ASSERT_TRUE(s.w->reopenTask(1, school.chusan));
    EXPECT_FALSE(s.w->studentList()->deletedScope());
    EXPECT_EQ(s.w->classTree()->selectedIndex(), s.w->classTree()->indexOf(1, school.chusan));
    // 初三 has one student in the fixture school.
    EXPECT_EQ(s.w->studentList()->model()->rowCount(), 1);
}

// A tiny HTTP server on 127.0.0.1 that answers every GET with the body for its path.
class UpdateServer : public QTcpServer {
public:
    // Maps a request path to the body sent back. For an unknown path, QHash::value gives an empty
    // body.
    QHash<QString, QByteArray> bodies;
    UpdateServer() {
        // Listens on the loopback address on any free port. host() reads back the port it got.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection, not only the first one.
            while (QTcpSocket* sock = nextPendingConnection()) {
                connect(sock, &QTcpSocket::readyRead, sock, [this, sock] {
                    const QByteArray req = sock->readAll();
                    // Assumes the whole request arrives in one read. The request line "GET /path
                    // HTTP/1.1" is split on spaces, and element 1 is the path. value(1) gives an
                    // empty string if the line is short.
                    const QString path = QString::fromLatin1(req.split(' ').value(1));
                    const QByteArray body = bodies.value(path);
                    // Content-Length is set from the body's size. The server then closes the
                    // connection after writing.
                    sock->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: "
                        "close\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    sock->disconnectFromHost();
                });
            }
        });
    }
    QString host() const { return QStringLiteral("http://127.0.0.1:") + QString::number(serverPort()); }
};

// The first tick starts the fetcher. The helper then waits up to 15 seconds for it to finish, and
// three more ticks let the window act on the result. A failed ASSERT here returns only from this
// helper.
void runVersionCheck(Shell& s) {
    s.w->versionTick();  // first tick starts the worker
    ASSERT_NE(s.w->versionFetcher(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(s.w->versionFetcher()->isDone(), 15000);
    for (int i = 0; i < 3; ++i) s.w->versionTick();
}

// Checks that any difference in the published text, even a trailing break, leads to one prompt and
// the download.
TEST(VersionCheck, DifferentPublishedTextAsksOnceAndOffersTheDownload) {
    UpdateServer server;
    server.bodies.insert(QStringLiteral("/upfile/NewVerFb.txt"),
                         "5.21 <2024.9.7>\r\n");  // a trailing break differs
    server.bodies.insert(QStringLiteral("/upfile/NewVerLogoFb.txt"), "修正若干问题");
    TempDir program;
    Shell s(program.root());
    s.w->settings().updateHost = server.host();
    // Yes to the single prompt, which opens the download link recorded in opened.
    s.prompts.answers.push_back(Prompts::Answer::Yes);
    runVersionCheck(s);
    ASSERT_EQ(s.prompts.shown.size(), 1);
    // The prompt is the fixed question, then a blank line, then the notes text served at
    // NewVerLogoFb.txt.
    EXPECT_EQ(s.prompts.shown[0], QStringLiteral("有新版本可以更新，是否下载更新包？\n\n修正若干问题"));
    EXPECT_EQ(s.opened, QStringList{server.host() + QStringLiteral("/upfile/newverfb.exe")});
    // The version timer stops once the prompt has been answered.
    EXPECT_FALSE(s.w->versionTimer()->isActive());
}

// Checks that the same text asks nothing, and that isAllowedHost accepts https but not http.
TEST(VersionCheck, SameVersionOrUnsafeHostAsksNothing) {
    UpdateServer server;
    server.bodies.insert(QStringLiteral("/upfile/NewVerFb.txt"), "5.21 <2024.9.7>");
    server.bodies.insert(QStringLiteral("/upfile/NewVerLogoFb.txt"), "");
    TempDir program;
    Shell same(program.root());
    same.w->settings().updateHost = server.host();
    runVersionCheck(same);
    EXPECT_TRUE(same.prompts.shown.isEmpty());

    EXPECT_FALSE(isAllowedHost(QStringLiteral("http://example.invalid")));
    EXPECT_TRUE(isAllowedHost(QStringLiteral("https://example.invalid")));
}

}  // namespace
}  // namespace qhfb::test
