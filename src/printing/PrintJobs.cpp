/*
 * Builds the page setups, row colours, print tables and node captions used to print the student
 * list, the statistics and the summary. printTableOf turns a StatTable into PrintTable columns and
 * rows. studentListPrint then adds saved widths and colours for each row. savedColumnWidths and
 * nodeCaption read from the task database.
 */
#include "printing/PrintJobs.h"

#include "stats/Export.h"
#include "stats/Summary.h"
#include "taskstore/Database.h"

namespace qhfb::printing {

namespace {
// Colours of the student list (0x00BBGGRR, red in the lowest byte).
constexpr quint32 kDeletedBack = 9144779;
constexpr quint32 kAssignedBack = 8454016;
constexpr quint32 kExcludedBack = 11783167;
constexpr quint32 kHeldBack = 15263976;
constexpr quint32 kHeldText = 10987431;
constexpr quint32 kMovedBack = 16771278;
constexpr int kNameWidth = 70;
constexpr int kDefaultWidth = 80;
constexpr int kMinWidth = 35;

// Unpacks the 0x00BBGGRR layout: the low byte is red, the next byte green and the third byte blue.
// The top byte is ignored.
QColor fromBgr(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
}  // namespace

PageSetup studentListSetup(const QString& nodeText) {
    PageSetup s;
    s.headerCentre = kStudentListTitle + QStringLiteral("（") + nodeText + QStringLiteral("）\n");
    s.fitToPageWidth = true;
    s.printColours = true;
    return s;
}

PageSetup statisticsSetup(const QString& leftTitle) {
    PageSetup s;
    s.headerLeft = leftTitle;
    s.fitToPageWidth = true;
    s.printColours = false;
    return s;
}

PageSetup summarySetup(const QStringList& notes) {
    PageSetup s;
    s.headerCentre = kSummaryPrintTitle + QLatin1Char('\n');
    s.headerNotes = notes;
    s.headerPixels = 24;  // 18 points
    s.footerCentre.clear();
    s.fitToPageWidth = true;
    s.printColours = false;
    return s;
}

RowColours studentRowColours(int state, bool assigned, bool excluded, bool heldBack, bool moved,
                             bool highlight) {
    // A deleted student (state 1) is coloured even with highlighting off. Otherwise the first true
    // mark wins, so a student who is both pre-assigned and excluded gets only the pre-assigned
    // colour. Only held-back rows change the text colour; an empty QColor means no colour.
    if (state == 1) return {fromBgr(kDeletedBack), {}};
    if (!highlight) return {};
    if (assigned) return {fromBgr(kAssignedBack), {}};
    if (excluded) return {fromBgr(kExcludedBack), {}};
    if (heldBack) return {fromBgr(kHeldBack), fromBgr(kHeldText)};
    if (moved) return {fromBgr(kMovedBack), {}};
    return {};
}

PrintTable printTableOf(const StatTable& table, int columnWidth) {
    PrintTable p;
    std::vector<int> cols;
    // A hidden column is dropped from both the titles and the cells, so every row holds exactly as
    // many cells as there are visible columns, in table order.
    for (int c = 0; c < table.columnCount(); ++c) {
        if (table.isHidden(c)) continue;
        cols.push_back(c);
        p.columns.push_back({table.titles[c], columnWidth});
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c : cols) cells << table.text(r, c);
        p.rows.push_back(cells);
    }
    return p;
}

PrintTable studentListPrint(const StatTable& students, const QHash<QString, int>& savedWidths,
                            bool highlight) {
    PrintTable p = printTableOf(students, kDefaultWidth);
    for (PrintColumn& c : p.columns) {
        // A saved width wins over the 姓名 default. Whichever width applies is then raised to at
        // least kMinWidth, so a saved 20 prints as 35.
        if (savedWidths.contains(c.title))
            c.width = savedWidths.value(c.title);
        else if (c.title == QStringLiteral("姓名"))
            c.width = kNameWidth;
        c.width = std::max(c.width, kMinWidth);
    }
    const int state = students.column(QStringLiteral("state"));
    const int yufen = students.column(QStringLiteral("yufen"));
    // The four marks come from the yufen column and the three columns right after it, in the order
    // of studentRowColours's parameters. A value of 1 or more counts as set, and a negative column
    // index counts as unset.
    auto mark = [&](int row, int col) { return col >= 0 && students.value(row, col).toInt() >= 1; };
    for (int r = 0; r < students.rowCount(); ++r) {
        const RowColours rc =
            studentRowColours(students.value(r, state).toInt(), mark(r, yufen), mark(r, yufen + 1),
                              mark(r, yufen + 2), mark(r, yufen + 3), highlight);
        p.background.push_back(rc.background);
        p.foreground.push_back(rc.text);
    }
    return p;
}

QHash<QString, int> savedColumnWidths(Database& db) {
    QHash<QString, int> widths;
    // A task without the tableWidth table has no saved widths, so every column uses the defaults.
    // If a title is saved twice, the row with the later id wins, because insert replaces the
    // earlier value.
    if (!db.hasTable(QStringLiteral("tableWidth"))) return widths;
    for (Query q = db.query(QStringLiteral("select colName,colWidth from tableWidth order by id")); q.next();)
        widths.insert(q.text(0), q.intValue(1));
    return widths;
}

QString nodeCaption(Database& db, TreeNode node) {
    // With two or more grades, a class or a grade's 未分班 names its grade too: 初一 1班 and 初二
    // 1班 are otherwise the same words.
    auto inGrade = [&](int jiid, const QString& name) {
        if (!hasSeveralGrades(db)) return name;
        return db.scalar(QStringLiteral("select jiName from ji where jiid=?"), {jiid}).toString() +
               QLatin1Char(' ') + name;
    };
    switch (node.kind) {
        case TreeNode::Grade:
            return db.scalar(QStringLiteral("select jiName from ji where jiid=?"), {node.id}).toString();
        case TreeNode::Class:
            return inGrade(
                db.scalarInt(QStringLiteral("select jiid from ban where banid=?"), {node.id}),
                db.scalar(QStringLiteral("select banName from ban where banid=?"), {node.id}).toString());
        case TreeNode::Undivided:
            // For an undivided node, the grade id is the negation of node.id.
            return inGrade(-node.id, QStringLiteral("未分班"));
        // Every other kind of node is captioned 全校.
        default:
            return QStringLiteral("全校");
    }
}

}  // namespace qhfb::printing
