#pragma once

#include <QColor>
#include <QHash>
#include <QString>

#include "printing/TablePrint.h"
#include "stats/StatTable.h"
#include "stats/Statistics.h"

namespace qhfb {
class Database;
}

namespace qhfb::printing {

// Page headers of the prints.
inline const QString kStudentListTitle = QStringLiteral("学生名单");
// Statistics columns are printed 65 wide; summary columns 80.
constexpr int kStatisticsColumnWidth = 65;
constexpr int kSummaryColumnWidth = 80;

// The student list: centre header "学生名单（" + node text + "）" and an empty second line, fit to
// the page width, colours as on screen.
PageSetup studentListSetup(const QString& nodeText);
// A statistics table: left header (平均分统计： / 分数层统计：), no centre header, fit to the page
// width, no colours.
PageSetup statisticsSetup(const QString& leftTitle);
// The division summary: centre header "分班情况统计表" and a line break, no footer, no colours;
// `notes` (after a run: its seed line and full fingerprint) in small lines under the header.
PageSetup summarySetup(const QStringList& notes = {});

// Colours of a student row as the student list paints it: deleted students always; preset marks
// (pre-assigned, excluded, held back, moved by hand, in that precedence) while highlighting is on.
struct RowColours {
    QColor background;
    QColor text;
};
RowColours studentRowColours(int state, bool assigned, bool excluded, bool heldBack, bool moved,
                             bool highlight);

// The visible columns and every row of a statistics table, each column `columnWidth` wide.
PrintTable printTableOf(const StatTable& table, int columnWidth);
// The student list of `studentList` as the main window lays it out: visible columns in their order,
// widths saved in the task file (姓名 70 and the others 80 when none was saved), preset colours.
PrintTable studentListPrint(const StatTable& students, const QHash<QString, int>& savedWidths,
                            bool highlight);
// Column widths saved by the student list (tableWidth), by column title.
QHash<QString, int> savedColumnWidths(Database& db);
// The caption of a tree node in print titles and menus: 全校, the grade's or class's name, 未分班;
// a class and a grade's 未分班 carry the grade in front ("初一 7班") when the task has two or more
// grades.
QString nodeCaption(Database& db, TreeNode node);

}  // namespace qhfb::printing
