#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qhfb {

class MainWindow;

// Each feature folder creates its windows once, as children of the main window, and connects them
// to the main window's commands (toolbar buttons, menus). Called once at the end of the main
// window's constructor; a feature enables the commands it serves.
void attachDivisionWindows(MainWindow& w);  // run window, factors, summary, full-screen show
void attachPresetWindows(MainWindow& w);    // preset editor, student picker, caps, move windows
void attachStatsWindows(MainWindow& w);     // statistics detail, charts, export/print, display options
void attachImportWindows(MainWindow& w);    // student/class import, item typing, batch modification

// Saves a PNG of a widget under the given name (without extension); false on failure.
using SaveShot = std::function<bool(QWidget* widget, const QString& name)>;

// Screenshots of each feature's windows in a meaningful state, over the open demo task.
bool shootDivisionWindows(MainWindow& w, const SaveShot& save);
bool shootPresetWindows(MainWindow& w, const SaveShot& save);
bool shootStatsWindows(MainWindow& w, const SaveShot& save);
// The first page of the publication list of every grade, as its PDF looks.
bool shootPublication(MainWindow& w, const SaveShot& save);
bool shootImportWindows(MainWindow& w, const SaveShot& save);

}  // namespace qhfb
