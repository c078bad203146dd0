#pragma once

#include <QApplication>

namespace qhfb {

// The program's application object. A failure of the task file that no window caught reaches the
// user as the Chinese message of the failure (disk full, read-only, damaged, locked) instead of
// ending the program.
class ShellApplication : public QApplication {
public:
    ShellApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// What the program sets on its application object before any window exists: its name, the Chinese
// locale and Qt's own Chinese texts (standard buttons 确定/取消, the file dialogs). It sets no
// display name: Qt would append that to every window title.
void setUpApplication(QApplication& app);

// Loads Qt's Chinese translations into the application; false when they are not installed.
bool installQtTranslations(QApplication& app);

}  // namespace qhfb
