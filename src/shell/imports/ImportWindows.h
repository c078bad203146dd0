#pragma once

#include <QObject>
#include <QPointer>

#include "exchange/PresetSheets.h"
#include "exchange/StudentImport.h"

class QDropEvent;
class QMimeData;

namespace qhfb {

class BatchModifyDialog;
class ImportDialog;
class MainWindow;
class PresetImportDialog;
class ReimportChoiceDialog;

// The import windows of the main window and the commands that open them: the import buttons, an
// Excel file dropped on the main window, and the preset editor's import requests.
class ImportWindows : public QObject {
    Q_OBJECT
public:
    explicit ImportWindows(MainWindow& w);

    ImportDialog* importDialog() const { return import_; }
    ReimportChoiceDialog* choiceDialog() const { return choice_; }
    BatchModifyDialog* batchDialog() const { return batch_; }
    PresetImportDialog* presetDialog() const { return presets_; }

    // Opens the preset import window when the preset editor asks for a kind (its signal
    // importRequested(int)) and has the editor reload its lists (its slot reload()) after an import.
    // False when the object has no such signal.
    bool connectPresetEditor(QObject* editor);

    // The sheet of a drop: the first local .xls or .xlsx file, empty when there is none.
    static QString droppedSheet(const QMimeData* mime);

public slots:
    // 导入学生: the checks, the re-import chooser, then the import window (with `path` read at once).
    void importStudents(const QString& path = {});
    // 导入班级: the import window in class mode.
    void importClasses(const QString& path = {});
    void batchModify();
    // The preset import window in one of its six kinds; true when something was imported.
    bool importPresets(int kind);
    // A dropped sheet: the student import, or the class import while the task has no classes.
    void importDroppedSheet(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void importForEditor(int kind);

private:
    MainWindow& w_;
    ImportDialog* import_;
    ReimportChoiceDialog* choice_;
    BatchModifyDialog* batch_;
    PresetImportDialog* presets_;
    QPointer<QObject> editor_;
};

}  // namespace qhfb
