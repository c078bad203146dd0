#pragma once

#include <QDialog>

#include "exchange/ClassImport.h"
#include "exchange/StudentImport.h"
#include "shell/imports/SheetImportFrame.h"

class QLabel;

namespace qhfb {

class ItemTypesDialog;
class MainWindow;
class PreviewTable;

// Reads a class sheet or a student sheet, shows its checks and a preview, and stores it.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Students, Classes };

    explicit ImportDialog(MainWindow& w);

    // Shows the window modally in one kind; with `path` the sheet is read as soon as it shows.
    int run(Kind kind, StudentImportMode mode, const QString& path = {});
    // The window as it shows: caption, import button, an empty grid and file name.
    void prepare(Kind kind, StudentImportMode mode);
    // Reads and checks a sheet, fills the preview and enables the import when it passed.
    void loadSheet(const QString& path);

    Kind kind() const { return kind_; }
    StudentImportMode mode() const { return mode_; }
    ItemTypesDialog* typesDialog() const { return types_; }
    QLineEdit* fileNameEdit() const { return fileRow_->fileName(); }
    QPushButton* openButton() const { return fileRow_->openButton(); }
    QPushButton* importButton() const { return importButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    PreviewTable* preview() const { return preview_; }
    QTextEdit* messageList() const { return messages_; }
    QLabel* examplePicture(Kind kind) const {
        return kind == Kind::Students ? studentPicture_ : classPicture_;
    }

public slots:
    void openSheet();
    void importSheet();
    void done(int result) override;

private:
    void resetGrid();
    void showMessages(const QStringList& messages);

    MainWindow& w_;
    Kind kind_ = Kind::Students;
    StudentImportMode mode_ = StudentImportMode::Reimport;
    StudentSheetCheck students_;
    ClassSheetCheck classes_;
    ItemTypesDialog* types_;
    SheetFileRow* fileRow_;
    QPushButton* importButton_;
    QPushButton* cancelButton_;
    PreviewTable* preview_;
    QTextEdit* messages_;
    QLabel* studentPicture_;
    QLabel* classPicture_;
};

// The file dialog of the import windows, started in the folder of the last sheet; remembers the
// folder of the chosen file. Empty when nothing (or no existing file) was chosen.
QString chooseImportSheet(MainWindow& w, const QString& title);
// Remembers the folder of a sheet for the next file dialog.
void rememberSheetFolder(MainWindow& w, const QString& path);

}  // namespace qhfb
