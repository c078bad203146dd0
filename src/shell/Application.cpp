#include "shell/Application.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QStringList>
#include <QTimer>

#include "shell/EndSignals.h"
#include "shell/Screenshots.h"
#include "shell/main/MainWindow.h"
#include "shell/main/VersionCheck.h"
#include "shell/WidgetPrompts.h"

namespace qhfb {

namespace {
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
    const int shots = static_cast<int>(args.indexOf(QStringLiteral("--screenshots")));
    if (shots >= 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe-fenban"));
    QApplication::setApplicationDisplayName(kAppTitle);
    QApplication::setDesktopFileName(QStringLiteral("qinghe-fenban"));
    QApplication::setWindowIcon(programIcon());
    if (shots >= 0) {
        if (shots + 1 >= args.size()) return 2;
        return saveScreenshots(args.at(shots + 1));
    }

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
