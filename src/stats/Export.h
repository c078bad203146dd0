#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "stats/StatTable.h"
#include "stats/Statistics.h"

namespace qhfb {

class Database;
class Prompts;
struct WorkingSet;
enum class TableFormat;
struct TableData;

// The student list of a tree node as the main window lists it: hidden stuId, banId, state, orderId;
// 年级 (shown for the whole school), 班级 (shown for the whole school and a grade), 姓名, every item
// but 姓名 and 年级 in item number order (scores divided by 10), and the hidden preset columns yufen,
// bufen, nopai, changed. `deleted` lists the deleted students instead of those in school.
StatTable studentList(Database& db, TreeNode node, bool deleted = false);

// True when classes of two or more grades exist: then tables, print titles and menus name the grade
// beside a class, since 初一 1班 and 初二 1班 are otherwise the same words.
bool hasSeveralGrades(Database& db);

// The average table for print and export: one row per class of every grade (classes of different
// grades that share a name stay apart), grades in order, then class id; averages of in-school
// students, two decimals. A first column 年级 where the task has several grades; only the classes of
// grade `jiid` when it is above 0. Empty when the task has no students.
StatTable creatPrintTj(Database& db, int jiid = 0);
// The score-layer table for print and export: for every named grade in grade order, one row per
// class with the count of its in-school students in the chosen layer of every counted score item,
// measured against that grade's own line; a blank " " where the grade has no line for the item.
// 年级 and the grade filter as in the average table. Built through the scratch table `tmp`, dropped
// again at once.
StatTable creatPrintTj2(Database& db, const WorkingSet& ws, Layer layer, int jiid = 0);

// One class's list for the class workbook and the class files.
struct ClassList {
    int banId = 0;
    QString name;        // "初一 1班": the grade's name, a space, the class's name
    StatTable students;  // the class's students in school as the list shows a class
};
// The classes of grade jiid (every grade when 0), grades in id order, then classes in id order.
// `columnOrder`, the titles in the order the list shows them, rearranges the shown columns; shown
// columns it does not name follow in their own order.
std::vector<ClassList> classLists(Database& db, int jiid, const QStringList& columnOrder = {});
// A class's sheet: named like the class, its name as a title row above the shown columns.
TableData classSheet(const ClassList& list);
// Every class as a sheet of one workbook (.xls or .xlsx).
bool exportClassWorkbook(const std::vector<ClassList>& lists, const QString& path, TableFormat format,
                         QString* error = nullptr);
// The file of each class: its name with the extension of the format, characters that file systems
// refuse replaced by "_", a repeated name (case-blind) numbered " (2)", " (3)"...
QStringList classFileNames(const std::vector<ClassList>& lists, TableFormat format);
// Writes each class into its own workbook in folder dir, named by classFileNames; the paths
// written go to `written`. Stops at the first failure.
bool exportClassFiles(const std::vector<ClassList>& lists, const QString& dir, TableFormat format,
                      QStringList* written, QString* error = nullptr);

inline const QString kNoClassesToExport = QStringLiteral("没有可以导出的班级。");

// Save dialog filter of the class workbook: index 1 .xls, 2 .xlsx.
inline const QString kClassWorkbookFilter =
    QStringLiteral("Excel 表格 (*.xls)|*.XLS|Excel 2007 表格 (*.xlsx)|*.XLSX");
// The export filter index (of kExportFilterWithXlsx) of a class workbook filter index; 0 for none.
int classWorkbookFilterIndex(int filterIndex);

// Save dialog filter of the exports, in the order of the filter indexes 1..3; the variant with
// .xlsx adds index 4.
inline const QString kExportFilter =
    QStringLiteral("Excel 表格 (*.xls)|*.XLS|网页文件 (*.htm)|*.HTM|rtf文本 (*.rtf)|*.RTF");
inline const QString kExportFilterWithXlsx =
    kExportFilter + QStringLiteral("|Excel 2007 表格 (*.xlsx)|*.XLSX");
inline const QString kExportDone = QStringLiteral("导出完成");
// Left page headers of the statistics prints.
inline const QString kPrintAveragesTitle = QStringLiteral("平均分统计：");
inline const QString kPrintLayersTitle = QStringLiteral("分数层统计：");

// "xls", "htm", "rtf", "xlsx" for filter indexes 1..4; empty for any other index.
QString exportExtension(int filterIndex);
std::optional<TableFormat> exportFormat(int filterIndex);
// The chosen file name with "." and the extension of the filter appended unless its last characters
// already are the extension (any case): 名单 -> 名单.xls, 名单.XLS stays, 名单.xls with rtf ->
// 名单.xls.rtf, 名单xls stays as typed.
// Empty for an unknown filter index.
QString exportFileName(const QString& chosen, int filterIndex);
// The format named by a path's extension (.xls, .xlsx, .htm/.html, .rtf, any case), for the tool.
std::optional<TableFormat> formatOfPath(const QString& path);

// Writes the visible columns and all rows of a table; false with a message in `error` on failure.
bool exportTable(const StatTable& table, const QString& path, TableFormat format, QString* error = nullptr);

// The grid export after the save dialog: `chosen` and `filterIndex` are the dialog's answer (an empty
// name or an unknown index does nothing). Writes the file, shows "导出完成" (or the error) through the
// prompts and returns the path written, for the window to show in the file browser.
QString EhgdOut(Prompts& prompts, const StatTable& table, const QString& chosen, int filterIndex);
// The statistics export: kind 1 the average table, kind 2 the score-layer table, built only after
// the dialog was answered, so that cancelling changes nothing.
QString TjOut(Prompts& prompts, Database& db, const WorkingSet& ws, int kind, Layer layer,
              const QString& chosen, int filterIndex);

}  // namespace qhfb
