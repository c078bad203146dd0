#pragma once

#include <QDialog>

#include "exchange/PresetSheets.h"
#include "shell/imports/SheetImportFrame.h"

class QLabel;

namespace qhfb {

class MainWindow;
class PreviewTable;

// Reads a preset sheet of one of the six kinds, shows its checks and stores the presets, groups
// or class moves.
class PresetImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit PresetImportDialog(MainWindow& w);

    // Shows the window modally for a kind; true when the sheet was imported.
    bool run(PresetKind kind);
    // The window as it shows: caption and picture of the kind, an empty grid, nothing imported.
    void prepare(PresetKind kind);
    void loadSheet(const QString& path);

    PresetKind kind() const { return kind_; }
    bool imported() const { return imported_; }
    const PresetSheetCheck& check() const { return check_; }
    QLineEdit* fileNameEdit() const { return fileRow_->fileName(); }
    QPushButton* openButton() const { return fileRow_->openButton(); }
    QPushButton* importButton() const { return importButton_; }
    PreviewTable* preview() const { return preview_; }
    QTextEdit* messageList() const { return messages_; }
    QLabel* picture() const { return picture_; }

public slots:
    void openSheet();
    void importSheet();
    void done(int result) override;

private:
    // How a class move is carried out, asked in the move mode window: 只调不换, 一换一 or cancelled.
    MoveMode askMoveMode();

    MainWindow& w_;
    PresetKind kind_ = PresetKind::Assign;
    bool imported_ = false;
    PresetSheetCheck check_;
    SheetFileRow* fileRow_;
    QPushButton* importButton_;
    QPushButton* cancelButton_;
    PreviewTable* preview_;
    QTextEdit* messages_;
    QLabel* picture_;
};

}  // namespace qhfb
