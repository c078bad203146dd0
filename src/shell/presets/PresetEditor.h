#pragma once

#include <QDialog>

#include "presets/PresetStore.h"
#include "shell/presets/StudentPicker.h"

class QListWidget;
class QPushButton;
class QStatusBar;

namespace qhfb {

class ClassCapsDialog;
class MainWindow;

// The presets of the division in five lists (pre-assign, exclude, hold back, together groups,
// apart groups), each with add, delete, import and export; and the class size caps. Every change
// is written at once; closing lists the main window's students again when something changed.
class PresetEditor : public QDialog {
    Q_OBJECT
public:
    // The five lists; the numbers are the preset import window's kinds.
    enum Kind { PreAssign = 1, Exclude = 2, Together = 3, Apart = 4, HoldBack = 6 };

    PresetEditor(MainWindow& main, StudentPicker& picker, ClassCapsDialog& caps, QWidget* parent = nullptr);

    // Fills the lists afresh and clears the changed flag (every showing).
    void prepare();
    bool changed() const { return changed_; }

    QListWidget* list(Kind kind) const;
    QPushButton* addButton(Kind kind) const;
    QPushButton* deleteButton(Kind kind) const;
    QPushButton* importButton(Kind kind) const;
    QPushButton* exportButton(Kind kind) const;
    QPushButton* capsButton() const { return capsButton_; }
    QPushButton* closeButton() const { return closeButton_; }
    QStatusBar* statusBar() const { return statusBar_; }
    // The student (lists 1, 2, 6) or group number (lists 3, 4) behind each entry of a list.
    QList<int> entryIds(Kind kind) const;

public slots:
    // After an outside change of the presets (an import): reloads the preset lists of the working
    // set, fills every list and notes the change.
    void reload();
    void addPreset(int kind);
    void deleteSelected(int kind);
    void exportList(int kind);
    void editCaps();
    void done(int result) override;

signals:
    // 导入..: the preset import window for that kind.
    void importRequested(int kind);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Column {
        QListWidget* list = nullptr;
        QPushButton *add = nullptr, *del = nullptr, *import = nullptr, *exportButton = nullptr;
    };
    int slot(int kind) const;
    void fill(int kind, const presets::PresetLists& lists);
    void fillAll();

    MainWindow& main_;
    StudentPicker& picker_;
    ClassCapsDialog& caps_;
    bool changed_ = false;
    Column columns_[5];
    QPushButton* capsButton_;
    QPushButton* closeButton_;
    QStatusBar* statusBar_;
};

}  // namespace qhfb
