#include "shell/Application.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "shell/ApplicationSetup.h"
#include "shell/Screenshots.h"
#include "shell/main/MainWindow.h"
#include "shell/main/VersionCheck.h"
#include "shell/WidgetPrompts.h"

namespace qhfb {

int runApplication(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const int shots = static_cast<int>(args.indexOf(QStringLiteral("--screenshots")));
    if (shots >= 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    ShellApplication app(argc, argv);
    setUpApplication(app);
    if (shots >= 0) {
        if (shots + 1 >= args.size()) return 2;
        return saveScreenshots(args.at(shots + 1));
    }

    WidgetPrompts prompts;
    MainWindow main(prompts, QApplication::applicationDirPath());
    prompts.setParent(&main);
    main.show();
    QTimer::singleShot(0, &main, [&main, args] { main.startUp(args); });
    return app.exec();
}

}  // namespace qhfb
