/*
 * Builds tables from the database for export and printing, and writes them to files. studentList
 * reads one row per student of a tree node, including hidden bookkeeping columns. creatPrintTj
 * gives each class's average per score item. creatPrintTj2 counts each class's students at or
 * beyond each grade's layer lines by collecting per-grade queries into a temporary table.
 * classLists, classSheet and the exportClass functions write class rosters as one workbook or as
 * one file per class. The filter-index helpers turn an index from 1 to 4 into an extension and a
 * format, and EhgdOut and TjOut join the steps, reporting through Prompts.
 */
#include "stats/Export.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "common/Prompts.h"
#include "division/WorkingSet.h"
#include "exchange/Workbook.h"
#include "stats/StatsSql.h"
#include "taskstore/Database.h"

namespace qhfb {

using namespace stats_detail;

StatTable studentList(Database& db, TreeNode node, bool deleted) {
    StatTable t;
    if (!db.hasTable(QStringLiteral("stu"))) return t;
    const std::vector<ItemInfo> items = itemsInFidOrder(db);
    // Row values are taken by position, so the order of the addColumn calls must match the select
    // list. That order is four hidden ids, 年级, 班级, 姓名, the items, and then four hidden teshu
    // columns.
    t.addColumn(QStringLiteral("stuId"), true);
    t.addColumn(QStringLiteral("banId"), true);
    t.addColumn(QStringLiteral("state"), true);
    t.addColumn(QStringLiteral("orderId"), true);
    // 年级 is hidden for the whole school. 班级 is hidden for the school and for a single grade.
    t.addColumn(QStringLiteral("年级"), node.kind != TreeNode::School);
    t.addColumn(QStringLiteral("班级"), node.kind != TreeNode::School && node.kind != TreeNode::Grade);
    t.addColumn(QStringLiteral("姓名"));
    QString cols;
    for (const ItemInfo& it : items) {
        const QString x = quoteId(it.name);
        // Score columns are divided by 10.0, so a stored 856 reads as 85.6.
        cols += it.isScore() ? QStringLiteral(", (stu.%1/10.0)").arg(x) : QStringLiteral(", stu.%1").arg(x);
        t.addColumn(it.name);
    }
    for (const char* c : {"yufen", "bufen", "nopai", "changed"}) t.addColumn(QLatin1String(c), true);

    QString sql =
        QStringLiteral(
            "select stu.stuId, stu.banId, stu.state, stu.orderId, stu.年级, ban.banName, stu.姓名") +
        cols +
        QStringLiteral(
            ", teshu.yufen, teshu.bufen, teshu.nopai, teshu.changed from (stu left join ban on "
            "stu.banid=ban.banid) left join teshu on stu.stuid=teshu.stuid where ") +
        (deleted ? QStringLiteral("stu.state = 1") : kInSchool);
    QVariantList binds;
    switch (node.kind) {
        case TreeNode::Grade:
            sql += QStringLiteral(" and stu.年级 = ?");
            binds << gradeName(db, node.id);
            break;
        case TreeNode::Class:
            sql += QStringLiteral(" and stu.banid = ?");
            binds << node.id;
            break;
        // For an undivided node the id is the grade id negated: -3 selects students of grade 3
        // with no class or class 0.
        case TreeNode::Undivided:
            sql += QStringLiteral(" and ((stu.banid is null) or (stu.banid=0)) and stu.年级 = ?");
            binds << gradeName(db, -node.id);
            break;
        default:
            break;
    }
    sql += QStringLiteral(" order by stu.stuId");
    for (Query q = db.query(sql, binds); q.next();) {
        QVariantList row;
        for (int c = 0; c < t.columnCount(); ++c) row << q.value(c);
        t.rows.push_back(row);
        // Student rows carry no grade in rowGrade; every entry is 0.
        t.rowGrade.push_back(0);
    }
    return t;
}

bool hasSeveralGrades(Database& db) {
    return db.hasTable(QStringLiteral("ban")) &&
           db.scalarInt(QStringLiteral("select count(distinct jiid) from ban")) >= 2;
}

// Each class gets one row, with a grade column only when two or more grades have classes; jiid > 0
// limits the rows to one grade.
StatTable creatPrintTj(Database& db, int jiid) {
    StatTable t;
    if (!db.hasTable(QStringLiteral("stu"))) return t;
    const bool gradeColumn = hasSeveralGrades(db);
    if (gradeColumn) t.addColumn(QStringLiteral("年级"));
    t.addColumn(QStringLiteral("班级"));
    QString cols;
    int n = 0;
    for (const ItemInfo& it : itemsInFidOrder(db)) {
        if (!it.isScore()) continue;
        cols += QStringLiteral(", sum(stu.%1), count(stu.%1)").arg(quoteId(it.name));
        t.addColumn(it.name + QStringLiteral("均"));
        ++n;
    }
    // Grouped by class id, so that classes of different grades sharing a name stay apart.
    const QString sql = QStringLiteral("select max(ban.banName), max(ban.jiid)") + cols +
                        QStringLiteral(" from stu left join ban on stu.banid=ban.banid where ") + kInSchool +
                        QStringLiteral(" and (ban.banid is not null)") +
                        (jiid > 0 ? QStringLiteral(" and ban.jiid=?") : QString()) +
                        QStringLiteral(" group by stu.banid order by max(ban.jiid), max(stu.banid)");
    for (Query q = db.query(sql, jiid > 0 ? QVariantList{jiid} : QVariantList{}); q.next();) {
        QVariantList row;
        if (gradeColumn) row << gradeName(db, q.intValue(1));
        row << q.value(0);
        // Column 0 is the class name and column 1 the grade id. Item i's sum and count are at 2+2i
        // and 3+2i.
        for (int i = 0; i < n; ++i) row << tenthsAverage(q.value(2 + 2 * i), q.intValue(3 + 2 * i), 2);
        t.rows.push_back(row);
        t.rowGrade.push_back(q.intValue(1));
    }
    return t;
}

StatTable creatPrintTj2(Database& db, const WorkingSet& ws, Layer layer, int onlyGrade) {
    StatTable t;
    if (!db.hasTable(QStringLiteral("stu"))) return t;
    const QString suffix = layerSuffix(layer);
    std::vector<ItemInfo> scores;
    for (const ItemInfo& it : itemsInFidOrder(db))
        if (it.isScore() && it.counts()) scores.push_back(it);
    const bool gradeColumn = hasSeveralGrades(db);
    if (gradeColumn) t.addColumn(QStringLiteral("年级"));
    t.addColumn(QStringLiteral("班级"));
    for (const ItemInfo& it : scores) t.addColumn(it.name + suffix);

    // An fid outside fXu gives a line of 0, which a grade then treats as having no layer line.
    auto line = [&](const IntGrid& lines, int jiid, int fid) {
        if (fid <= 0 || fid >= static_cast<int>(ws.fXu.size())) return 0;
        return lines.at(jiid, ws.fXu[static_cast<size_t>(fid)]);
    };

    // The temporary table is created, filled and dropped inside one transaction.
    Transaction tx(db);
    db.exec(QStringLiteral("drop table if exists main.tmp"));
    bool first = true;
    std::vector<int> gradeRows;  // jiid of every row of tmp, in insertion order
    for (Query g = db.query(
             QStringLiteral("select jiid from ji where jiName is not null and jiName<>'' order by jiid"));
         g.next();) {
        const int jiid = g.intValue(0);
        if (onlyGrade > 0 && jiid != onlyGrade) continue;
        QString cols;
        QVariantList binds;
        for (const ItemInfo& it : scores) {
            const QString alias = quoteId(it.name + suffix);
            // A top-10 line below 1 means the grade's column holds ' ' for every layer. Bottom10
            // counts scores at or below its line; the top layers count scores at or above theirs.
            if (line(ws.lineTop10, jiid, it.fid) < 1) {
                cols += QStringLiteral(", ' ' as %1").arg(alias);
            } else if (layer == Layer::Bottom10) {
                cols += QStringLiteral(", count(case when stu.%1<=? then 1 end) as %2")
                            .arg(quoteId(it.name), alias);
                binds << line(ws.lineBottom10, jiid, it.fid);
            } else {
                cols += QStringLiteral(", count(case when stu.%1>=? then 1 end) as %2")
                            .arg(quoteId(it.name), alias);
                binds << line(layer == Layer::Top10 ? ws.lineTop10 : ws.lineTop20, jiid, it.fid);
            }
        }
        // The grade id is bound last because its ? comes after the column placeholders in the
        // where clause.
        binds << jiid;
        const QString select = QStringLiteral("select ban.banName as 班级") + cols +
                               QStringLiteral(" from stu left join ban on stu.banid=ban.banid where ") +
                               kInSchool +
                               QStringLiteral(
                                   " and (ban.banid is not null) and (ban.jiid=?) group by ban.banName "
                                   "order by min(ban.banid)");
        // The first grade creates tmp from its own select. Later grades insert their rows by
        // position into those columns.
        db.exec(
            (first ? QStringLiteral("create table main.tmp as ") : QStringLiteral("insert into main.tmp ")) +
                select,
            binds);
        first = false;
        const int total = db.scalarInt(QStringLiteral("select count(*) from main.tmp"));
        // Filling the new entries with this grade's id labels its rows. Grade 1 with 4 classes
        // gives four entries of 1; grade 2 then brings the total to 7, adding three entries of 2.
        gradeRows.resize(static_cast<size_t>(total), jiid);
    }
    // If no grade was queried, no tmp table exists and the table has no rows.
    if (!first) {
        int r = 0;
        const int offset = gradeColumn ? 1 : 0;
        // Rows are read in rowid order, which is the order they were inserted, so row r lines up
        // with gradeRows[r].
        for (Query q = db.query(QStringLiteral("select * from main.tmp order by rowid")); q.next(); ++r) {
            const int jiid = r < static_cast<int>(gradeRows.size()) ? gradeRows[static_cast<size_t>(r)] : 0;
            QVariantList row;
            if (gradeColumn) row << gradeName(db, jiid);
            for (int c = offset; c < t.columnCount(); ++c) row << q.value(c - offset);
            t.rows.push_back(row);
            t.rowGrade.push_back(jiid);
        }
        db.exec(QStringLiteral("drop table main.tmp"));
    }
    tx.commit();
    return t;
}

namespace {

// The shown columns of a table in the order given by titles (the others after them), hidden ones
// dropped.
StatTable shownColumnsInOrder(const StatTable& t, const QStringList& order) {
    // Titles in `order` come first; unknown, hidden and repeated titles are skipped. The remaining
    // visible columns follow in their own order, none of them hidden in the copy.
    std::vector<int> cols;
    for (const QString& title : order) {
        const int c = t.column(title);
        if (c >= 0 && !t.isHidden(c) && std::find(cols.begin(), cols.end(), c) == cols.end())
            cols.push_back(c);
    }
    for (int c = 0; c < t.columnCount(); ++c)
        if (!t.isHidden(c) && std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
    StatTable out;
    for (int c : cols) out.addColumn(t.titles[c]);
    for (int r = 0; r < t.rowCount(); ++r) {
        QVariantList row;
        for (int c : cols) row << t.value(r, c);
        out.rows.push_back(row);
        out.rowGrade.push_back(r < static_cast<int>(t.rowGrade.size()) ? t.rowGrade[r] : 0);
    }
    return out;
}

// A name every file system takes: no \ / : * ? " < > | or control characters, no dot or space at
// the end.
QString safeFileName(const QString& name) {
    // For example, "初一/1班." becomes "初一_1班". A name that is blank after this becomes 班级.
    QString n = name;
    for (QChar& ch : n)
        if (ch.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(ch)) ch = u'_';
    while (n.endsWith(u'.') || n.endsWith(u' ')) n.chop(1);
    return n.trimmed().isEmpty() ? QStringLiteral("班级") : n;
}

}  // namespace

std::vector<ClassList> classLists(Database& db, int jiid, const QStringList& columnOrder) {
    std::vector<ClassList> lists;
    if (!db.hasTable(QStringLiteral("stu"))) return lists;
    // A jiid of 0 or less takes every class. Lists run by grade id and then class id, and each is
    // named "grade class".
    QString sql =
        QStringLiteral("select ban.banid, ji.jiName, ban.banName from ban join ji on ban.jiid=ji.jiid");
    QVariantList binds;
    if (jiid > 0) {
        sql += QStringLiteral(" where ban.jiid=?");
        binds << jiid;
    }
    sql += QStringLiteral(" order by ban.jiid, ban.banid");
    for (Query q = db.query(sql, binds); q.next();) {
        ClassList list;
        list.banId = q.intValue(0);
        list.name = q.text(1) + QLatin1Char(' ') + q.text(2);
        lists.push_back(list);
    }
    for (ClassList& list : lists)
        list.students = shownColumnsInOrder(studentList(db, TreeNode::ofClass(list.banId)), columnOrder);
    return lists;
}

TableData classSheet(const ClassList& list) {
    TableData sheet = toTableData(list.students);
    sheet.sheetName = list.name;
    sheet.caption = list.name;
    return sheet;
}

// All classes become sheets of a single workbook, and any error text comes from writeWorkbook.
bool exportClassWorkbook(const std::vector<ClassList>& lists, const QString& path, TableFormat format,
                         QString* error) {
    std::vector<TableData> sheets;
    for (const ClassList& list : lists) sheets.push_back(classSheet(list));
    return writeWorkbook(path, format, sheets, error);
}

// Names are made unique without regard to case: a second "初一 1班.xlsx" becomes "初一 1班 (2).xlsx".
// Every format other than Xls gets .xlsx.
QStringList classFileNames(const std::vector<ClassList>& lists, TableFormat format) {
    const QString ext = format == TableFormat::Xls ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
    QStringList names;
    auto taken = [&names](const QString& n) {
        for (const QString& o : names)
            if (o.compare(n, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    for (const ClassList& list : lists) {
        const QString base = safeFileName(list.name);
        QString name = base + ext;
        for (int k = 2; taken(name); ++k) name = base + QStringLiteral(" (%1)").arg(k) + ext;
        names << name;
    }
    return names;
}

// Writing stops at the first failing file. `written` then holds only the paths written before it,
// and names[i] always belongs to lists[i].
bool exportClassFiles(const std::vector<ClassList>& lists, const QString& dir, TableFormat format,
                      QStringList* written, QString* error) {
    const QStringList names = classFileNames(lists, format);
    for (size_t i = 0; i < lists.size(); ++i) {
        const QString path = QDir(dir).filePath(names[static_cast<qsizetype>(i)]);
        if (!writeTable(path, format, classSheet(lists[i]), error)) return false;
        if (written) *written << path;
    }
    return true;
}

// Workbook choice 1 maps to export index 1 (xls) and choice 2 to index 4 (xlsx). Anything else
// gives 0, which exportFormat maps to no format.
int classWorkbookFilterIndex(int filterIndex) {
    switch (filterIndex) {
        case 1:
            return 1;
        case 2:
            return 4;
        default:
            return 0;
    }
}

// Any index outside 1 to 4 gives an empty extension, and that makes exportFileName return empty.
QString exportExtension(int filterIndex) {
    switch (filterIndex) {
        case 1:
            return QStringLiteral("xls");
        case 2:
            return QStringLiteral("htm");
        case 3:
            return QStringLiteral("rtf");
        case 4:
            return QStringLiteral("xlsx");
        default:
            return {};
    }
}

std::optional<TableFormat> exportFormat(int filterIndex) {
    switch (filterIndex) {
        case 1:
            return TableFormat::Xls;
        case 2:
            return TableFormat::Htm;
        case 3:
            return TableFormat::Rtf;
        case 4:
            return TableFormat::Xlsx;
        default:
            return std::nullopt;
    }
}

QString exportFileName(const QString& chosen, int filterIndex) {
    const QString ext = exportExtension(filterIndex);
    if (ext.isEmpty() || chosen.isEmpty()) return {};
    // Only the last characters are compared, case-blind: 名单xls keeps its name as typed.
    if (chosen.right(ext.size()).toUpper() == ext.toUpper()) return chosen;
    return chosen + QLatin1Char('.') + ext;
}

// The suffix is compared in lower case, and both htm and html map to Htm.
std::optional<TableFormat> formatOfPath(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("xls")) return TableFormat::Xls;
    if (ext == QLatin1String("xlsx")) return TableFormat::Xlsx;
    if (ext == QLatin1String("htm") || ext == QLatin1String("html")) return TableFormat::Htm;
    if (ext == QLatin1String("rtf")) return TableFormat::Rtf;
    return std::nullopt;
}

bool exportTable(const StatTable& table, const QString& path, TableFormat format, QString* error) {
    return writeTable(path, format, toTableData(table), error);
}

QString EhgdOut(Prompts& prompts, const StatTable& table, const QString& chosen, int filterIndex) {
    const QString path = exportFileName(chosen, filterIndex);
    // An empty path means the index was outside 1 to 4 or no name was chosen, so nothing is
    // written and no message is shown.
    if (path.isEmpty()) return {};
    QString error;
    // Dereferencing is valid here because a non-empty path implies an index from 1 to 4.
    if (!exportTable(table, path, *exportFormat(filterIndex), &error)) {
        prompts.message(error);
        return {};
    }
    prompts.message(kExportDone);
    return path;
}

QString TjOut(Prompts& prompts, Database& db, const WorkingSet& ws, int kind, Layer layer,
              const QString& chosen, int filterIndex) {
    // The name and the kind are checked before any table is built: kind 1 gives class averages and
    // kind 2 gives layer counts at `layer`.
    if (exportFileName(chosen, filterIndex).isEmpty() || (kind != 1 && kind != 2)) return {};
    const StatTable table = kind == 1 ? creatPrintTj(db) : creatPrintTj2(db, ws, layer);
    return EhgdOut(prompts, table, chosen, filterIndex);
}

}  // namespace qhfb
