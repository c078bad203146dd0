/*
 * Builds the export and print menus behind two buttons of the main window and carries out each
 * menu entry. Export entries ask for a file, build a table from the store or from the student list
 * as shown, and write it. On success they report the path and pass it to the file manager hook.
 * Print entries build a print table and open the preview dialog. Before a menu opens, prepareMenu
 * renames its first two entries after the selected tree node. The average and layer statistics are
 * staged in the side bar, so those paths end by redrawing the selected node.
 */
#include "shell/stats/ListOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include "common/Prompts.h"
#include "exchange/Workbook.h"
#include "printing/PrintJobs.h"
#include "shell/FrozenTableView.h"
#include "shell/ShellWidgets.h"
#include "shell/main/ClassTree.h"
#include "shell/main/MainWindow.h"
#include "shell/main/StudentList.h"
#include "shell/stats/PrintPreviewWindow.h"
#include "shell/stats/PublishDialog.h"
#include "shell/stats/StatsSideBar.h"
#include "stats/Export.h"
#include "stats/Summary.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kExportTitle = QStringLiteral("导出");
const QString kAllStudents = QStringLiteral("全部学生");
const QString kStudentsSuffix = QStringLiteral(" 学生");
const QString kExported = QStringLiteral("已导出");
const QString kExportedTo = QStringLiteral("到 ");
const QString kSummaryWhat = QStringLiteral("分班统计");
const QString kClassFolderTitle = QStringLiteral("选择保存各班名单的文件夹");
const QString kClassListsName = QStringLiteral("各班名单");
// "文件夹中已有 初一 1班.xlsx 等2个同名文件，是否覆盖？"
QString overwriteQuestion(const QStringList& existing) {
    return QStringLiteral("文件夹中已有 ") + existing.first() +
           (existing.size() > 1 ? QStringLiteral(" 等%1个同名文件").arg(existing.size())
                                : QStringLiteral(" 这个文件")) +
           QStringLiteral("，是否覆盖？");
}

}  // namespace

ListOutput::ListOutput(MainWindow& w, QPushButton* exportButton, QPushButton* printButton)
    : QObject(&w), w_(w) {
    exportMenu_ = new QMenu(&w);
    exportMenu_->setObjectName(QStringLiteral("pmOutExcel"));
    printMenu_ = new QMenu(&w);
    printMenu_->setObjectName(QStringLiteral("pmPr"));
    using Slot = void (ListOutput::*)();
    // Each entry gets its object name and is connected to a ListOutput member slot that takes no
    // arguments.
    auto add = [this](QMenu* menu, const char* name, const char* text, Slot slot) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    add(exportMenu_, "mniOutAll", "全部学生名单", &ListOutput::exportAllStudents);
    add(exportMenu_, "mniOutMinDang", "所选学生名单", &ListOutput::exportShownStudents);
    add(exportMenu_, "mniOutClassSheets", "各班名单（每班一个工作表）", &ListOutput::exportClassWorkbook);
    add(exportMenu_, "mniOutClassFiles", "各班名单（每班一个文件）", &ListOutput::exportClassFiles);
    exportMenu_->addSeparator();
    add(exportMenu_, "N9", "分班情况统计数据", &ListOutput::exportSummary);
    add(exportMenu_, "mniOutPublic", "分班公示", &ListOutput::exportPublication);
    exportMenu_->addSeparator();
    add(exportMenu_, "mniOutTongJi", "平均分统计", &ListOutput::exportAverages);
    add(exportMenu_, "mniOutTongJi2", "分数层统计", &ListOutput::exportLayers);

    add(printMenu_, "mniPrAll", "全部学生", &ListOutput::printAllStudents);
    add(printMenu_, "mniPrMingDang", "所选学生名单", &ListOutput::printShownStudents);
    printMenu_->addSeparator();
    add(printMenu_, "N12", "分班情况统计表", &ListOutput::printSummary);
    printMenu_->addSeparator();
    add(printMenu_, "mniPrTj1", "平均分统计", &ListOutput::printAverages);
    add(printMenu_, "mniPrTj2", "分数层统计", &ListOutput::printLayers);

    // The preview and publication dialogs are created once and reused by every print entry and
    // every publication export.
    preview_ = new PrintPreviewWindow(w.prompts(), &w);
    publish_ = new PublishDialog(w);
    // A PDF written from the preview is reported in the status text and shown in the file manager
    // when that hook is set.
    preview_->setFileShower([this](const QString& path) {
        w_.tell(kExported + QStringLiteral("PDF") + kExportedTo + path);
        if (w_.desktopHooks().showInFileManager) w_.desktopHooks().showInFileManager(path);
    });
    auto prepare = [this](QMenu* menu) { prepareMenu(menu); };
    // The menus open on button release, and prepareMenu runs first so their captions match the
    // current node.
    new MenuOnRelease(exportButton, exportMenu_, prepare);
    new MenuOnRelease(printButton, printMenu_, prepare);
}

// Works only on entries that are not separators. The first is renamed to all students and the
// second to the selected node's caption; the second is hidden while node 0 is selected. With fewer
// than two entries nothing changes.
void ListOutput::prepareMenu(QMenu* menu) {
    QList<QAction*> entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a;
    if (entries.size() < 2) return;
    const int node = w_.selectedNode();
    entries[0]->setText(kAllStudents);
    entries[1]->setText(selectedCaption() + kStudentsSuffix);
    entries[1]->setVisible(node != 0);
}

QString ListOutput::selectedCaption() const {
    ClassTree* tree = w_.classTree();
    const int node = w_.selectedNode();
    // Without an open store, or with an empty tree, the caption is that of an empty node.
    if (!w_.store().isOpen() || tree->nodeCount() == 0) return printing::nodeCaption(w_.store().db(), {});
    return printing::nodeCaption(w_.store().db(), TreeNode{tree->nodeKind(node), tree->nodeId(node)});
}

StatTable ListOutput::shownStudents() const {
    StudentList* list = w_.studentList();
    const ListScope& scope = list->scope();
    // The rows are read again from the store for the list's scope rather than copied from the
    // model, then arranged as the view shows them.
    const StatTable all = studentList(w_.store().db(), TreeNode{scope.kind, scope.id}, list->deletedScope());
    // Columns as the list shows them: its visual order, its hidden columns.
    const FrozenTableView* view = list->view();
    const QHeaderView* header = view->horizontalHeader();
    StatTable t;
    std::vector<int> cols;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        // Header sections beyond the table's columns are skipped; hidden columns are kept but
        // marked as hidden.
        if (c < 0 || c >= all.columnCount()) continue;
        cols.push_back(c);
        t.addColumn(all.titles[c], view->isColumnHidden(c));
    }
    // Rows in the list's order (it may be sorted by a title click).
    QHash<int, int> rowOf;
    const int idCol = all.column(QStringLiteral("stuId"));
    // Rows are matched through the stuId column; if a student id appears twice, the last row wins.
    for (int r = 0; r < all.rowCount(); ++r) rowOf.insert(all.value(r, idCol).toInt(), r);
    const StudentListModel* model = list->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const int source = rowOf.value(model->stuId(r), -1);
        // A model row with no match in the fresh table is left out.
        if (source < 0) continue;
        QVariantList row;
        for (int c : cols) row << all.value(source, c);
        t.rows.push_back(row);
        t.rowGrade.push_back(0);
    }
    return t;
}

printing::PrintTable ListOutput::shownStudentsPrint() const {
    const StatTable shown = shownStudents();
    printing::PrintTable p = printing::printTableOf(shown, 80);
    const FrozenTableView* view = w_.studentList()->view();
    const StudentListModel* model = w_.studentList()->model();
    // Column widths come from the view, looked up by title through the model. Row colours are then
    // taken for every model row, in model order.
    for (printing::PrintColumn& c : p.columns) c.width = view->columnWidth(model->columnOf(c.title));
    for (int r = 0; r < model->rowCount(); ++r) {
        p.background.push_back(model->rowBackground(r));
        p.foreground.push_back(model->rowForeground(r));
    }
    return p;
}

// Returns the chosen name itself, without the extension added. The result is empty when the dialog
// is cancelled or when exportFileName yields no name for that filter.
QString ListOutput::askExportPath(int* filterIndex, const QString& proposed) {
    const QString chosen =
        w_.prompts().saveFileNameAndType(kExportTitle, kExportFilter, proposed, filterIndex);
    if (chosen.isEmpty()) return {};
    return exportFileName(chosen, *filterIndex).isEmpty() ? QString() : chosen;
}

void ListOutput::exportStatTable(const StatTable& table, const QString& what, const QString& proposed) {
    int type = 0;
    const QString chosen = askExportPath(&type, proposed);
    if (chosen.isEmpty()) return;
    // EhgdOut writes the file and returns the path it wrote, or an empty string when nothing was
    // written; only a written path is reported.
    const QString written = EhgdOut(w_.prompts(), table, chosen, type);
    if (written.isEmpty()) return;
    w_.tell(kExported + what + kExportedTo + written);
    if (w_.desktopHooks().showInFileManager) w_.desktopHooks().showInFileManager(written);
}

void ListOutput::exportStudents(const StatTable& students) {
    // The report gives the row count, e.g. " 120 名学生" for 120 rows.
    exportStatTable(students, QStringLiteral(" %1 名学生").arg(students.rowCount()));
}

// Either selects node 0 in the tree or, when it is already selected or the tree is empty, redraws
// the list for node 0 directly.
void ListOutput::selectRoot() {
    ClassTree* tree = w_.classTree();
    if (tree->nodeCount() > 0 && tree->selectedIndex() != 0)
        tree->selectNode(0);
    else
        w_.reshowDb(0);
}

void ListOutput::restoreNode() { w_.reshowDb(w_.selectedNode()); }

void ListOutput::exportAllStudents() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    selectRoot();
    // Exports the list as it stands after selectRoot; the earlier selection is not restored
    // afterwards.
    exportStudents(shownStudents());
}

void ListOutput::exportShownStudents() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    w_.studentList()->commitEdit();
    exportStudents(shownStudents());
}

// Takes the grade from the selected node. A grade node gives its own id, a class node gives its
// grade from table ban, an undivided node gives its negated id, and the school or an empty tree
// gives 0. An empty result is reported here, so callers simply return.
std::vector<ClassList> ListOutput::classesToExport() {
    ClassTree* tree = w_.classTree();
    const int node = w_.selectedNode();
    Database& db = w_.store().db();
    int jiid = 0;
    switch (tree->nodeCount() > 0 ? tree->nodeKind(node) : TreeNode::School) {
        case TreeNode::Grade:
            jiid = tree->nodeId(node);
            break;
        case TreeNode::Class:
            jiid = db.scalarInt(QStringLiteral("select jiid from ban where banid=?"), {tree->nodeId(node)});
            break;
        case TreeNode::Undivided:
            jiid = -tree->nodeId(node);
            break;
        default:
            break;
    }
    // The columns in the order the list shows them (a column dragged elsewhere stays there).
    const QHeaderView* header = w_.studentList()->view()->horizontalHeader();
    const StudentListModel* model = w_.studentList()->model();
    QStringList order;
    for (int visual = 0; visual < header->count(); ++visual)
        order << model->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
    std::vector<ClassList> lists = classLists(db, jiid, order);
    if (lists.empty()) w_.prompts().message(kNoClassesToExport);
    return lists;
}

void ListOutput::exportClassWorkbook() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    w_.studentList()->commitEdit();
    const std::vector<ClassList> lists = classesToExport();
    if (lists.empty()) return;
    int type = 0;
    const QString chosen =
        w_.prompts().saveFileNameAndType(kExportTitle, kClassWorkbookFilter, kClassListsName, &type);
    // The dialog's filter choice is first mapped to an export index, and both the path and the
    // format come from that index.
    const int index = classWorkbookFilterIndex(type);
    const QString path = exportFileName(chosen, index);
    if (path.isEmpty()) return;
    QString error;
    const bool ok = qhfb::exportClassWorkbook(lists, path, *exportFormat(index), &error);
    // Both outcomes show a message, but only success is reported in the status text and shown in
    // the file manager.
    w_.prompts().message(ok ? kExportDone : error);
    if (!ok) return;
    w_.tell(kExported + kClassListsName + kExportedTo + path);
    if (w_.desktopHooks().showInFileManager) w_.desktopHooks().showInFileManager(path);
}

void ListOutput::exportClassFiles() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    w_.studentList()->commitEdit();
    const std::vector<ClassList> lists = classesToExport();
    if (lists.empty()) return;
    const QString dir = w_.prompts().folderName(kClassFolderTitle, QString());
    if (dir.isEmpty()) return;
    // Per-class files are always written as xlsx.
    const TableFormat format = TableFormat::Xlsx;
    QStringList existing;
    for (const QString& name : classFileNames(lists, format))
        if (QFileInfo::exists(QDir(dir).filePath(name))) existing << name;
    // One confirmation covers every class file name that already exists; declining writes nothing.
    if (!existing.isEmpty() && !w_.prompts().confirm(overwriteQuestion(existing))) return;
    QStringList written;
    QString error;
    const bool ok = qhfb::exportClassFiles(lists, dir, format, &written, &error);
    w_.prompts().message(ok ? kExportDone : error);
    // Files written before a failure are still reported: only an empty written list ends here, and
    // the file manager opens at the first file written.
    if (written.isEmpty()) return;
    w_.tell(kExported + kClassListsName + kExportedTo + QDir::toNativeSeparators(dir));
    if (w_.desktopHooks().showInFileManager) w_.desktopHooks().showInFileManager(written.first());
}

void ListOutput::exportSummary() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    // Builds the school-wide summary; a result that is not ok ends the export with no message from
    // this method.
    const SummaryResult r = ReShowBd(w_.store().db(), SummaryMode::school());
    if (!r.ok) return;
    exportStatTable(r.table, kSummaryWhat);
}

void ListOutput::exportPublication() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    // The publication dialog is prepared again before each modal run.
    publish_->prepare();
    publish_->exec();
}

void ListOutput::exportStatistics(int kind) {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    int type = 0;
    const QString chosen = askExportPath(&type);
    if (chosen.isEmpty()) return;  // cancelled: nothing built, nothing changed
    // The statistics are built and staged only after a file name has been chosen.
    const StatTable table = stagedStatistics(kind);
    const QString path = exportFileName(chosen, type);
    QString error;
    const bool ok = qhfb::exportTable(table, path, *exportFormat(type), &error);
    // restoreNode redraws the selected node's list after the side bar has taken the staged table,
    // whether or not the write succeeded.
    restoreNode();
    w_.prompts().message(ok ? kExportDone : error);
    if (!ok) return;
    w_.tell(kExported + (kind == 1 ? QStringLiteral("平均分统计") : QStringLiteral("分数层统计")) +
            kExportedTo + path);
    if (w_.desktopHooks().showInFileManager) w_.desktopHooks().showInFileManager(path);
}

StatTable ListOutput::stagedStatistics(int kind) {
    // The side bar's current layer index is cast to Layer for the layer statistics. Kind 1 builds
    // averages; any other kind builds layers.
    const Layer layer = static_cast<Layer>(w_.sideBar()->layerIndex());
    Database& db = w_.store().db();
    const StatTable table = kind == 1 ? creatPrintTj(db) : creatPrintTj2(db, w_.workingSet(), layer);
    // The table is staged in the side bar before it is returned.
    w_.sideBar()->stage(table);
    return table;
}

void ListOutput::exportAverages() { exportStatistics(1); }
void ListOutput::exportLayers() { exportStatistics(2); }

void ListOutput::showPreview(const printing::PrintTable& table, const printing::PageSetup& setup) {
    preview_->setJob(table, setup);
    preview_->exec();
}

void ListOutput::printAllStudents() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    selectRoot();
    // As with the all-students export, the preview shows the list after the switch to the root
    // node.
    printShownStudents();
}

void ListOutput::printShownStudents() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    w_.studentList()->commitEdit();
    showPreview(shownStudentsPrint(), printing::studentListSetup(selectedCaption()));
}

void ListOutput::printSummary() {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    const SummaryResult r = ReShowBd(w_.store().db(), SummaryMode::school());
    if (!r.ok) return;
    printSummaryTable(r.table);
}

void ListOutput::printSummaryTable(const StatTable& table, const QStringList& notes) {
    showPreview(printing::printTableOf(table, printing::kSummaryColumnWidth), printing::summarySetup(notes));
}

void ListOutput::printStatistics(int kind) {
    if (!w_.store().isOpen() || !w_.store().hasStudentTable()) return;
    const StatTable table = stagedStatistics(kind);
    const printing::PageSetup setup =
        printing::statisticsSetup(kind == 1 ? kPrintAveragesTitle : kPrintLayersTitle);
    preview_->setJob(printing::printTableOf(table, printing::kStatisticsColumnWidth), setup);
    preview_->exec();
    // restoreNode runs only after the modal preview has closed.
    restoreNode();
}

void ListOutput::printAverages() { printStatistics(1); }
void ListOutput::printLayers() { printStatistics(2); }

}  // namespace qhfb
