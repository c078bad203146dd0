#pragma once

#include <QObject>

#include "printing/TablePrint.h"
#include "stats/Export.h"
#include "stats/StatTable.h"

class QMenu;
class QPushButton;
class QAction;

namespace qhfb {

class MainWindow;
class PrintPreviewWindow;
class PublishDialog;

// The export and print menus of the student list's 导出 and 打印 buttons: the students of the
// whole task or of the selected tree node, the division summary, the per-class averages and the
// per-class score-layer counts, exported through the grid export or printed through the preview.
class ListOutput : public QObject {
    Q_OBJECT
public:
    ListOutput(MainWindow& w, QPushButton* exportButton, QPushButton* printButton);

    QMenu* exportMenu() const { return exportMenu_; }
    QMenu* printMenu() const { return printMenu_; }
    PrintPreviewWindow* previewWindow() const { return preview_; }
    PublishDialog* publishDialog() const { return publish_; }
    // Captions the first two entries of a menu for the selected node before it opens: "全部学生"
    // and the node's text + " 学生", the latter hidden at the root.
    void prepareMenu(QMenu* menu);

    // The student list as shown: visible columns in their on-screen order, rows in their order.
    StatTable shownStudents() const;
    printing::PrintTable shownStudentsPrint() const;
    // The selected tree node as print titles and menus name it (初一 7班 where grades are several).
    QString selectedCaption() const;

    // The division summary in the print preview (no page footer); the summary window prints
    // through here too.
    // `notes` (a run's seed and fingerprint) go under the page header.
    void printSummaryTable(const StatTable& table, const QStringList& notes = {});
    // The save dialog (asking before it replaces a file), then the table's visible columns and
    // every row in the chosen format, "导出完成" and the file shown in the file manager.
    // The status bar then says "已导出" + `what` + "到 " + the file.
    void exportStatTable(const StatTable& table, const QString& what, const QString& proposed = QString());

public slots:
    void exportAllStudents();
    void exportShownStudents();
    // 各班名单: every class of the selected grade (of every grade at the root) as a sheet of one
    // workbook, or as a workbook of its own in a chosen folder.
    void exportClassWorkbook();
    void exportClassFiles();
    void exportSummary();
    void exportPublication();
    void exportAverages();
    void exportLayers();
    void printAllStudents();
    void printShownStudents();
    void printSummary();
    void printAverages();
    void printLayers();

private:
    QString askExportPath(int* filterIndex, const QString& proposed = QString());
    void exportStudents(const StatTable& students);
    // The classes to export, columns in the list's order; empty (after saying so) when none.
    std::vector<ClassList> classesToExport();
    void exportStatistics(int kind);
    void printStatistics(int kind);
    // The 平均分统计 (kind 1) or 分数层统计 table at the side bar's layer, staged in the side bar's
    // average grid while it is exported or printed.
    StatTable stagedStatistics(int kind);
    void showPreview(const printing::PrintTable& table, const printing::PageSetup& setup);
    void selectRoot();
    void restoreNode();

    MainWindow& w_;
    QMenu* exportMenu_;
    QMenu* printMenu_;
    PrintPreviewWindow* preview_;
    PublishDialog* publish_;
};

}  // namespace qhfb
