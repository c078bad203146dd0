/*
 * Gives the program's application object a handler for task-file failures and prepares the
 * application before any window opens: its name, a Chinese default locale, Qt's Chinese
 * translations and, on Windows, a Chinese font. runApplication constructs ShellApplication and
 * then calls setUpApplication, which in turn calls installQtTranslations.
 */
#include "shell/ApplicationSetup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "shell/WidgetPrompts.h"
#include "taskstore/Database.h"
#include "taskstore/DbFailure.h"

namespace qhfb {

bool ShellApplication::notify(QObject* receiver, QEvent* event) {
    // Every event delivery passes through here, so a DbError that no handler caught becomes a
    // message box over the active window; the event then counts as not handled and the program
    // keeps running.
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError& e) {
        WidgetPrompts prompts;
        prompts.setParent(activeWindow());
        prompts.message(dbFailureMessage(e));
    }
    return false;
}

bool installQtTranslations(QApplication& app) {
    // Qt's own texts come from the distribution's Qt translations; a copy beside the program
    // (a packaged build) wins.
    const QStringList folders{QApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        // The translator is parented to app, so once installed it lives as long as the
        // application; one that fails to load is deleted at once. The first folder that loads
        // wins, which lets the copy beside the program take precedence.
        auto* translator = new QTranslator(&app);
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            QApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

void setUpApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("qinghe-fenban"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installQtTranslations(app);
#if defined(_WIN32)
    // Windows' own Chinese fonts: Microsoft YaHei (Vista and later), else SimSun.
    for (const QString& family : {QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")}) {
        if (!QFontDatabase::hasFamily(family)) continue;
        // Only the family changes and the size and style of the default font are kept; the break
        // stops at the first family the font database knows.
        QFont font = QApplication::font();
        font.setFamily(family);
        QApplication::setFont(font);
        break;
    }
#endif
}

}  // namespace qhfb
