#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "printing/TablePrint.h"

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;

namespace qhfb {

class Prompts;

// The print preview of the grid printer: the pages of one print job (a table and its page settings)
// as they will come out, with print, PDF export, zoom and page turning.
class PrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    PrintPreviewWindow(Prompts& prompts, QWidget* parent = nullptr);
    ~PrintPreviewWindow() override;

    void setJob(const printing::PrintTable& table, const printing::PageSetup& setup);
    const printing::PrintTable& table() const { return table_; }
    const printing::PageSetup& setup() const { return setup_; }
    int pageCount() const;
    QPrintPreviewWidget* preview() const { return preview_; }
    QPrinter* printer() const { return printer_.get(); }
    // Shows a written file in the file manager.
    void setFileShower(std::function<void(const QString&)> show) { showFile_ = std::move(show); }

public slots:
    // The system's print dialog, then the pages on the chosen printer.
    void printPages();
    // The pages as a PDF file; "导出完成" and the file shown in the file manager.
    void exportPdf();

private:
    void updatePageLabel();

    Prompts& prompts_;
    std::unique_ptr<QPrinter> printer_;
    QPrintPreviewWidget* preview_;
    QLabel* pageLabel_;
    printing::PrintTable table_;
    printing::PageSetup setup_;
    std::function<void(const QString&)> showFile_;
};

}  // namespace qhfb
