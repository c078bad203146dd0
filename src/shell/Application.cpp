#include "shell/Application.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "shell/ApplicationSetup.h"
#include "shell/EndSignals.h"
#include "shell/Screenshots.h"
#include "shell/main/MainWindow.h"
#include "shell/main/VersionCheck.h"
#include "shell/WidgetPrompts.h"

namespace qhfb {

namespace {
const QString kUsage = QStringLiteral(
    "用法：qinghe-fenban [分班数据文件.qhfb]\n"
    "青禾分班：把一个或多个年级的学生自动、均衡地分到各班。\n"
    "\n"
    "  分班数据文件          启动时直接打开这个文件，不显示欢迎窗口\n"
    "  --screenshots 目录    用生成的演示数据把各窗口的截图保存到目录中\n"
    "  --help                显示本帮助并退出\n"
    "  --version             显示版本并退出\n");

const QString kUsageLine = QStringLiteral("用法：qinghe-fenban [分班数据文件.qhfb] [--screenshots 目录] [--help] [--version]\n");
const QString kUnknownOption = QStringLiteral("qinghe-fenban：未知的选项“%1”。\n");
const QString kNoDisplay = QStringLiteral(
    "青禾分班需要图形界面：没有找到可用的显示（DISPLAY 或 WAYLAND_DISPLAY 未设置，或显示无法连接）。\n"
    "请在桌面环境中启动本程序；命令行工具 qhfb 不需要图形界面。\n");
const QString kShotsNeedFolder = QStringLiteral("--screenshots 后面需要一个保存截图的目录。\n");
const QString kShotsFolderNotWritable = QStringLiteral("无法写入截图目录：%1\n");

void print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printError(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// Options Qt itself takes on the command line; the value-taking ones are followed by their value.
const QStringList kQtValueOptions{
    QStringLiteral("-platform"),       QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
    QStringLiteral("-plugin"),         QStringLiteral("-qwindowgeometry"),    QStringLiteral("-qwindowicon"),
    QStringLiteral("-qwindowtitle"),   QStringLiteral("-session"),            QStringLiteral("-style"),
    QStringLiteral("-stylesheet"),     QStringLiteral("-display"),            QStringLiteral("-geometry"),
    QStringLiteral("-qmljsdebugger")};
const QStringList kQtFlags{QStringLiteral("-reverse"), QStringLiteral("-widgetcount"), QStringLiteral("-nograb"),
                           QStringLiteral("-dograb"), QStringLiteral("-sync")};

// The first argument that is an option neither the program nor Qt knows; empty when all are known.
QString unknownOption(const QStringList& args) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--screenshots") || a == QLatin1String("--hidpi-screenshots") ||
            kQtValueOptions.contains(a) || kQtValueOptions.contains(a.mid(1))) {
            ++i;  // its value
            continue;
        }
        if (kQtFlags.contains(a) || kQtFlags.contains(a.mid(1))) continue;
        if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) return a;
    }
    return {};
}

// Why the screenshots cannot be saved into `folder`; empty when they can.
QString screenshotFolderProblem(const QString& folder) {
    if (folder.isEmpty() || folder.startsWith(QLatin1Char('-'))) return kShotsNeedFolder;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        return kShotsFolderNotWritable.arg(folder);
    return {};
}

// False only where a window could certainly not open: an X11 or Wayland desktop is expected
// (no platform chosen) but neither says where its display is.
bool hasGraphicalSession(const QStringList& args) {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const int option = static_cast<int>(args.indexOf(QStringLiteral("-platform")));
    if (option >= 0) platform = args.value(option + 1);
    const bool needsDisplay = platform.isEmpty() || platform.startsWith(QLatin1String("xcb")) ||
                              platform.startsWith(QLatin1String("wayland"));
    return !needsDisplay || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || args.contains(QStringLiteral("-display"));
#else
    Q_UNUSED(args);
    return true;
#endif
}

// Installed only while the application object starts: a fatal message then means the window
// system could not be reached.
void reportFailedStart(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        if (type != QtDebugMsg) printError(text + QLatin1Char('\n'));
        return;
    }
    printError(kNoDisplay);
    std::_Exit(1);
}

// The high-density pictures come from a second run of the program at scale factor 2, so the
// windows lay themselves out at that density as they would on such a screen.
const QString kHidpiShotsOption = QStringLiteral("--hidpi-screenshots");

int saveHidpiShotsInChild(const QString& folder) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {kHidpiShotsOption, folder});
    if (!child.waitForFinished(-1)) return 1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

// The program's icon, from the pictures the program carries as resources (none in tests).
QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString png = QStringLiteral(":/icons/qinghe-fenban-%1.png").arg(size);
        if (QFile::exists(png)) icon.addFile(png, QSize(size, size));
    }
    return icon;
}

// Ends the program as the main window's close button does, once no dialog is waiting for an
// answer: open dialogs are cancelled first, and the close waits until their code has gone on.
void endLikeTheCloseButton(MainWindow* main, int tries = 0) {
    QWidget* busy = QApplication::activePopupWidget();
    if (!busy) busy = QApplication::activeModalWidget();
    if (busy && tries < 100) {
        if (auto* dialog = qobject_cast<QDialog*>(busy))
            dialog->reject();
        else
            busy->close();
        QTimer::singleShot(0, main, [main, tries] { endLikeTheCloseButton(main, tries + 1); });
        return;
    }
    if (main->isVisible()) main->close();
    QApplication::quit();
}
}  // namespace

int runApplication(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // Packagers and scripts ask these without a display.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        print(kUsage);
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        print(QStringLiteral("qinghe-fenban ") + kVersion + QLatin1Char('\n'));
        return 0;
    }
    const QString unknown = unknownOption(args);
    if (!unknown.isEmpty()) {
        printError(kUnknownOption.arg(unknown) + kUsageLine);
        return 2;
    }
    const int shots = static_cast<int>(args.indexOf(QStringLiteral("--screenshots")));
    const int hidpiShots = static_cast<int>(args.indexOf(kHidpiShotsOption));
    if (shots >= 0) {
        const QString problem = screenshotFolderProblem(args.value(shots + 1));
        if (!problem.isEmpty()) {
            printError(problem);
            return args.value(shots + 1).isEmpty() ? 2 : 1;
        }
    }
#if !defined(_WIN32)
    // Screenshots need no display where Qt's offscreen platform is installed. The Windows package
    // carries only Windows' own platform: there the windows show on screen while they are taken.
    if ((shots >= 0 || hidpiShots >= 0) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    if (!hasGraphicalSession(args)) {
        printError(kNoDisplay);
        return 1;
    }
    // Qt ends the program with an English message when its window system fails to start (a
    // display that does not answer); the user gets the Chinese one instead.
    qInstallMessageHandler(reportFailedStart);

    ShellApplication app(argc, argv);
#if defined(_WIN32)
    // argv holds the command line in the ANSI code page; Qt reads it in full from Windows.
    args = QCoreApplication::arguments().mid(1);
#endif
    qInstallMessageHandler(nullptr);
    setUpApplication(app);
    QApplication::setDesktopFileName(QStringLiteral("qinghe-fenban"));
    QApplication::setWindowIcon(programIcon());
    if (shots >= 0) {
        const QString folder = args.at(shots + 1);
        const int result = saveScreenshots(folder);
        return saveHidpiShotsInChild(folder) == 0 ? result : 1;
    }
    if (hidpiShots >= 0)
        return hidpiShots + 1 < args.size() ? saveHidpiScreenshots(args.at(hidpiShots + 1)) : 2;

    WidgetPrompts prompts;
    MainWindow main(prompts, QApplication::applicationDirPath());
    prompts.setParent(&main);
    // File dialogs start in the open task file's folder, else in the last one opened.
    prompts.setFolderHint([&main] {
        const QString task = main.store().isOpen() ? main.store().currentPath() : main.store().recentFiles().entry(0);
        return task.isEmpty() ? QString() : QFileInfo(task).absolutePath();
    });
    // A logout (SIGTERM), a closed terminal (SIGHUP) or Ctrl+C: settings saved, task file marked.
    watchEndSignals(&main, [&main] { endLikeTheCloseButton(&main); });
    main.show();
    QTimer::singleShot(0, &main, [&main, args] { main.startUp(args); });
    return app.exec();
}

}  // namespace qhfb
