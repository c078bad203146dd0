#pragma once

class QApplication;

namespace qhfb {

// Loads Qt's Chinese translations into the application; false when they are not installed.
bool installQtTranslations(QApplication& app);

}  // namespace qhfb
