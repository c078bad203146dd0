#include "shell/Application.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <cstdio>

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

void print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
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
    const int shots = static_cast<int>(args.indexOf(QStringLiteral("--screenshots")));
    const int hidpiShots = static_cast<int>(args.indexOf(kHidpiShotsOption));
    if ((shots >= 0 || hidpiShots >= 0) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    ShellApplication app(argc, argv);
#if defined(_WIN32)
    // argv holds the command line in the ANSI code page; Qt reads it in full from Windows.
    args = QCoreApplication::arguments().mid(1);
#endif
    setUpApplication(app);
    QApplication::setDesktopFileName(QStringLiteral("qinghe-fenban"));
    QApplication::setWindowIcon(programIcon());
    if (shots >= 0) {
        if (shots + 1 >= args.size()) return 2;
        const QString folder = args.at(shots + 1);
        const int result = saveScreenshots(folder);
        return saveHidpiShotsInChild(folder) == 0 ? result : 1;
    }
    if (hidpiShots >= 0)
        return hidpiShots + 1 < args.size() ? saveHidpiScreenshots(args.at(hidpiShots + 1)) : 2;

    WidgetPrompts prompts;
    MainWindow main(prompts, QApplication::applicationDirPath());
    prompts.setParent(&main);
    // A logout (SIGTERM), a closed terminal (SIGHUP) or Ctrl+C: settings saved, task file marked.
    watchEndSignals(&main, [&main] { endLikeTheCloseButton(&main); });
    main.show();
    QTimer::singleShot(0, &main, [&main, args] { main.startUp(args); });
    return app.exec();
}

}  // namespace qhfb
