#pragma once

#include <QDialog>

#include "exchange/BatchModify.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

namespace qhfb {

class MainWindow;
class PreviewTable;

// Changes many students at once: writes a template of the chosen items, reads it back filled in,
// shows errors and changes in a coloured grid and writes the changes on confirmation.
class BatchModifyDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchModifyDialog(MainWindow& w);

    // Shows the window modally.
    int run();
    // The window as it shows: narrow, step buttons by whether the task has students, all unticked.
    void prepare();
    // Reads a filled template and shows the result grid.
    void loadSheet(const QString& path);

    const BatchCheck& check() const { return check_; }
    QPushButton* showFieldsButton() const { return showFieldsButton_; }
    QPushButton* createTemplateButton() const { return createTemplateButton_; }
    QPushButton* importButton() const { return importButton_; }
    QPushButton* okButton() const { return okButton_; }
    QListWidget* entryList() const { return entries_; }
    QWidget* fieldPanel() const { return fieldPanel_; }
    QWidget* resultPanel() const { return resultPanel_; }
    QLabel* templateWrittenLabel() const { return writtenLabel_; }
    QLabel* errorCountLabel() const { return errorCount_; }
    QLabel* changeCountLabel() const { return changeCount_; }
    PreviewTable* resultGrid() const { return grid_; }

    // Widths of the window with the result grid hidden and shown.
    static constexpr int kNarrowWidth = 470;
    static constexpr int kWideWidth = 844;

public slots:
    void showFields();
    void selectAll();
    void selectNone();
    void createTemplate();
    void importSheet();
    void confirmImport();
    void done(int result) override;

private:
    void setWide(bool wide);
    void toggleEntry(QListWidgetItem* item);

    MainWindow& w_;
    BatchCheck check_;
    QPushButton* showFieldsButton_;
    QWidget* fieldPanel_;
    QListWidget* entries_;
    QPushButton* createTemplateButton_;
    QLabel* writtenLabel_;
    QPushButton* importButton_;
    QPushButton* okButton_;
    QWidget* resultPanel_;
    PreviewTable* grid_;
    QLabel* errorCount_;
    QLabel* changeCount_;
};

}  // namespace qhfb
