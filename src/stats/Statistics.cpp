/*
 * Builds what the statistics side bar and the detail chart show for a tree node, from the task
 * database and the score lines of the working set. reshowTjBd combines averageGrid, layerGrid and
 * genderPie, and each of these returns an empty result when there is no stu table. reshowChart
 * builds the bar chart of one item for one grade, and the remaining functions fill the detail
 * window's lists, its first selection and the proposed picture name. Grids and chart count
 * in-school students only through kInSchool, while the pie counts every student row of the node.
 */
#include "stats/Statistics.h"

#include <QHash>
#include <map>

#include "division/WorkingSet.h"
#include "stats/StatsSql.h"
#include "taskstore/Database.h"

namespace qhfb {

using namespace stats_detail;

namespace {

// Query tail for per-class rows of one grade: %1 takes the student filter and the single ? takes
// the jiid. The test ban.banid is not null drops students without a class, so the left join keeps
// only class members, and rows come in class id order.
const QString kClassesOfGrade = QStringLiteral(
    " from stu left join ban on stu.banid=ban.banid where %1 and (ban.banid is not null) and (ban.jiid=?)"
    " group by ban.banName order by min(ban.banid)");

// The working set's line of a grade and item, 0 outside its tables.
int lineOf(const IntGrid& lines, const WorkingSet& ws, int jiid, int fid) {
    if (fid <= 0 || fid >= static_cast<int>(ws.fXu.size())) return 0;
    return lines.at(jiid, ws.fXu[static_cast<size_t>(fid)]);
}

}  // namespace

QString layerSuffix(Layer layer) {
    switch (layer) {
        case Layer::Top20:
            return QStringLiteral("前20％");
        case Layer::Bottom10:
            return QStringLiteral("末10％");
        default:
            return QStringLiteral("前10％");
    }
}

QStringList layerChoices() {
    return {QStringLiteral("年级前10%"), QStringLiteral("年级前20%"), QStringLiteral("年级末10%")};
}

// Returns an empty table when there is no stu table and for an undivided node. Each score item
// adds a sum and count pair after the row name and the grade id, so item i's sum is at column 2 +
// 2i and its count follows it; for i = 1 that is columns 4 and 5.
StatTable averageGrid(Database& db, TreeNode node) {
    StatTable t;
    if (!db.hasTable(QStringLiteral("stu")) || node.kind == TreeNode::Undivided) return t;

    QString cols;
    std::vector<ItemInfo> scores;
    for (const ItemInfo& it : itemsInFidOrder(db)) {
        if (!it.isScore()) continue;
        scores.push_back(it);
        cols += QStringLiteral(", sum(stu.%1), count(stu.%1)").arg(quoteId(it.name));
    }

    QString sql;
    QVariantList binds;
    int jiid = 0;
    // A grade name missing from ji gets a null max(ji.jiid), which intValue reads as 0, the
    // unknown grade.
    if (node.kind == TreeNode::School) {
        t.addColumn(QStringLiteral("年级"));
        // Every in-school student of a grade, in a class or not; grades in grade order.
        sql = QStringLiteral("select stu.年级, max(ji.jiid)") + cols +
              QStringLiteral(" from stu left join ji on stu.年级=ji.jiName where ") + kInSchool +
              QStringLiteral(" group by stu.年级 order by max(ji.jiid)");
    } else {
        t.addColumn(QStringLiteral("班级"));
        // A class node shows every class of its grade.
        jiid = gradeOfNode(db, node.kind, node.id);
        // The first ? puts the grade's jiid into column 1, so both branches read the grade id
        // there; the second is the jiid of kClassesOfGrade, which is why there are two binds.
        sql = QStringLiteral("select ban.banName, ?") + cols + kClassesOfGrade.arg(kInSchool);
        binds = {jiid, jiid};
    }
    for (const ItemInfo& it : scores) t.addColumn(it.name + QStringLiteral("均"));

    for (Query q = db.query(sql, binds); q.next();) {
        QVariantList row{q.value(0)};
        for (size_t i = 0; i < scores.size(); ++i) {
            const int c = 2 + 2 * static_cast<int>(i);
            // Averages are rounded to two decimals; a row with no score for the item gets a null
            // cell.
            row << tenthsAverage(q.value(c), q.intValue(c + 1), 2);
        }
        t.rows.push_back(row);
        t.rowGrade.push_back(q.intValue(1));
    }
    return t;
}

// Only grade and class nodes get a table, and a class node shows every class of its grade. Binds
// follow the placeholders: one line per included item in column order, then the jiid of the class
// filter last.
StatTable layerGrid(Database& db, const WorkingSet& ws, TreeNode node, Layer layer) {
    StatTable t;
    if (!db.hasTable(QStringLiteral("stu")) || (node.kind != TreeNode::Grade && node.kind != TreeNode::Class))
        return t;
    const int jiid = gradeOfNode(db, node.kind, node.id);
    t.addColumn(QStringLiteral("班级"));
    QString cols;
    QVariantList binds;
    for (const ItemInfo& it : itemsInFidOrder(db)) {
        // The column exists where the grade has a top-10 line, whatever the layer chosen.
        if (!it.isScore() || lineOf(ws.lineTop10, ws, jiid, it.fid) <= 0) continue;
        // Qualified, so that a missing column is an error rather than a text.
        const QString x = QStringLiteral("stu.") + quoteId(it.name);
        // Bottom 10 % counts scores at or below the line; the top layers count scores at or above
        // it.
        if (layer == Layer::Bottom10) {
            cols += QStringLiteral(", count(case when %1<=? then 1 end)").arg(x);
            binds << lineOf(ws.lineBottom10, ws, jiid, it.fid);
        } else {
            cols += QStringLiteral(", count(case when %1>=? then 1 end)").arg(x);
            binds << lineOf(layer == Layer::Top10 ? ws.lineTop10 : ws.lineTop20, ws, jiid, it.fid);
        }
        t.addColumn(it.name + layerSuffix(layer));
    }
    binds << jiid;
    const QString sql = QStringLiteral("select ban.banName") + cols + kClassesOfGrade.arg(kInSchool);
    for (Query q = db.query(sql, binds); q.next();) {
        QVariantList row;
        // The select has one column per table column, the class name and then one count per
        // included item, so columnCount covers the whole row.
        for (int c = 0; c < t.columnCount(); ++c) row << q.value(c);
        t.rows.push_back(row);
        t.rowGrade.push_back(jiid);
    }
    return t;
}

GenderPie genderPie(Database& db, TreeNode node) {
    GenderPie pie;
    // shown stays false, with both counts 0, when there is no stu table or no item named 性别. The
    // school node adds no filter.
    if (!db.hasTable(QStringLiteral("stu")) ||
        db.scalarInt(QStringLiteral("select count(*) from F where FName=?"), {QStringLiteral("性别")}) == 0)
        return pie;
    pie.shown = true;
    // Every student row of the node, deleted ones too.
    QString sql = QStringLiteral(
        "select count(case when 性别='男' then 1 end), count(case when 性别='女' then 1 end) from stu");
    QVariantList binds;
    switch (node.kind) {
        case TreeNode::Grade:
            sql += QStringLiteral(" where 年级 = ?");
            binds << gradeName(db, node.id);
            break;
        case TreeNode::Class:
            sql += QStringLiteral(" where banid = ?");
            binds << node.id;
            break;
        // An undivided node carries minus its jiid, so negating it gives the grade; a null or 0
        // banid marks a student as undivided.
        case TreeNode::Undivided:
            sql += QStringLiteral(" where ((stu.banid is null) or (stu.banid=0)) and 年级 = ?");
            binds << gradeName(db, -node.id);
            break;
        default:
            break;
    }
    Query q = db.query(sql, binds);
    if (q.next()) {
        pie.male = q.intValue(0);
        pie.female = q.intValue(1);
    }
    return pie;
}

// All three parts read the same node; the layer affects only the layer grid.
SidePanelStats reshowTjBd(Database& db, const WorkingSet& ws, TreeNode node, Layer layer) {
    SidePanelStats s;
    if (!db.hasTable(QStringLiteral("stu"))) return s;
    s.averages = averageGrid(db, node);
    s.layers = layerGrid(db, ws, node, layer);
    s.gender = genderPie(db, node);
    return s;
}

// The title is set before the checks, so an unknown item still gets a title; an empty item name or
// a missing stu table returns it with no labels and no classes.
ChartData reshowChart(Database& db, const WorkingSet& ws, int jiid, int fid) {
    ChartData chart;
    const QString item = db.scalar(QStringLiteral("select FName from F where Fid=?"), {fid}).toString();
    chart.title = item + QStringLiteral("（年级：") + gradeName(db, jiid) + QStringLiteral("）");
    if (!db.hasTable(QStringLiteral("stu")) || item.isEmpty()) return chart;

    // The grade's classes in class id order.
    if (jiid > 0 && jiid <= ws.jiMax) {
        for (int k = 1; k < ws.jiBan.cols() && ws.jiBan[jiid][k] != 0; ++k) {
            const int b = ws.jiBan[jiid][k];
            chart.classes.push_back({ws.banName[static_cast<size_t>(b)], b, {}});
        }
    }
    const QString x = QStringLiteral("stu.") + quoteId(item);
    // The item counts as a score when fUse at its position (fXu of the fid) is kUseScore; any
    // index out of range makes it a text item.
    const int pos = fid > 0 && fid < static_cast<int>(ws.fXu.size()) ? ws.fXu[static_cast<size_t>(fid)] : -1;
    const bool score =
        pos >= 0 && pos < static_cast<int>(ws.fUse.size()) && ws.fUse[static_cast<size_t>(pos)] == kUseScore;

    if (score) {
        chart.labels = {item + QStringLiteral("平均分"), QStringLiteral("前10%"), QStringLiteral("前20%"),
                        QStringLiteral("末10%")};
        // The lines as they are, also when they are 0.
        const QVariantList binds{lineOf(ws.lineTop10, ws, jiid, fid), lineOf(ws.lineTop20, ws, jiid, fid),
                                 lineOf(ws.lineBottom10, ws, jiid, fid), jiid};
        // Binds follow the placeholders: top-10 line, top-20 line, bottom-10 line, then the jiid.
        // Each class gives its average followed by the three counts.
        QHash<int, std::vector<double>> byClass;
        for (Query q = db.query(
                 QStringLiteral("select stu.banid, sum(%1), count(%1), count(case when %1>=? then 1 end), "
                                "count(case when %1>=? then 1 end), count(case when %1<=? then 1 end)"
                                " from stu join ban on stu.banid=ban.banid where ban.jiid=? and ")
                         .arg(x) +
                     kInSchool + QStringLiteral(" group by stu.banid"),
                 binds);
             q.next();)
            // The average rounded as the side bar and the list's footer round it.
            byClass.insert(q.intValue(0), {tenthsAverage(q.value(1), q.intValue(2), 2).toDouble(),
                                           q.realValue(3), q.realValue(4), q.realValue(5)});
        // A class that has no row in the query gets four zeros, so every series keeps one value
        // per label.
        for (ChartSeries& s : chart.classes) s.values = byClass.value(s.banId, std::vector<double>(4, 0.0));
        return chart;
    }

    // Text and gender items: every value of the in-school students of the school, in value order.
    for (Query q = db.query(QStringLiteral("select %1 from stu where ").arg(x) + kInSchool +
                            QStringLiteral(" and %1 is not null and %1<>'' group by %1 order by %1").arg(x));
         q.next();)
        chart.labels << q.text(0);
    // Counts are keyed by class and value. Labels come from the whole school, so a label that a
    // class lacks reads as 0, and values the label query left out, such as empty texts, are never
    // looked up.
    std::map<std::pair<int, QString>, int> counts;
    for (Query q = db.query(
             QStringLiteral("select stu.banid, %1, count(*) from stu join ban on stu.banid=ban.banid "
                            "where ban.jiid=? and %1 is not null and ")
                     .arg(x) +
                 kInSchool + QStringLiteral(" group by stu.banid, %1").arg(x),
             {jiid});
         q.next();)
        counts[{q.intValue(0), q.text(1)}] = q.intValue(2);
    for (ChartSeries& s : chart.classes) {
        for (const QString& v : chart.labels) {
            const auto it = counts.find({s.banId, v});
            s.values.push_back(it == counts.end() ? 0.0 : it->second);
        }
    }
    return chart;
}

// Every grade with its id and name, in jiid order.
std::vector<ListEntry> chartGrades(Database& db) {
    std::vector<ListEntry> list;
    for (Query q = db.query(QStringLiteral("select jiid, jiName from ji order by jiid")); q.next();)
        list.push_back({q.intValue(0), q.text(1)});
    return list;
}

// Items whose R is positive and not 9999, ordered by R and then Fid; the id is the Fid that
// reshowChart takes.
std::vector<ListEntry> chartItems(Database& db) {
    std::vector<ListEntry> list;
    for (Query q = db.query(QStringLiteral("select Fid, FName from F where R<>9999 and R>0 order by R, Fid"));
         q.next();)
        list.push_back({q.intValue(0), q.text(1)});
    return list;
}

// Scans item numbers upward from 1 and returns the lowest one whose fXu position is 2, or 0 when
// there is none.
int firstChartItem(const WorkingSet& ws) {
    for (size_t fid = 1; fid < ws.fXu.size(); ++fid)
        if (ws.fXu[fid] == 2) return static_cast<int>(fid);
    return 0;
}

// Each .arg fills the lowest placeholder left, so grade and item take %1 and %2 and the date and
// time parts follow in order. Numbers are not padded, so 8:05 becomes "8.5".
QString chartPictureName(const QString& grade, const QString& item, const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("统计 %1 %2 %3.%4.%5  %6.%7")
        .arg(grade, item)
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute());
}

// The test is case sensitive, so "a.bmp" becomes "a.bmp.BMP".
QString withBmpExtension(const QString& name) {
    return name.endsWith(QStringLiteral(".BMP"), Qt::CaseSensitive) ? name : name + QStringLiteral(".BMP");
}

}  // namespace qhfb
