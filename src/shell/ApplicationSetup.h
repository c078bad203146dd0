#pragma once

class QApplication;

namespace qhfb {

// What the program sets on its application object before any window exists: its name, the Chinese
// locale and Qt's own Chinese texts (standard buttons 确定/取消, the file dialogs). It sets no
// display name: Qt would append that to every window title.
void setUpApplication(QApplication& app);

// Loads Qt's Chinese translations into the application; false when they are not installed.
bool installQtTranslations(QApplication& app);

}  // namespace qhfb
