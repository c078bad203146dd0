/*
 * Builds the division summary by writing it into the scratch table main."temp" and reading it back
 * into a StatTable. ReShowBd runs build and turns any DbError into an empty result. build sets the
 * captions and creates temp with one row per class from the counted items. Within one savepoint it
 * then overwrites the score columns with rounded averages and the text columns with value
 * distributions, and finally reads temp back together with each row's grade. runNotes and
 * withNotes put a run's notes under a table, and summaryModeAfterRun picks the mode a summary
 * opens in.
 */
#include "stats/Summary.h"

#include <QHash>
#include <algorithm>

#include "common/TextHelpers.h"
#include "stats/StatsSql.h"
#include "taskstore/Database.h"

namespace qhfb {

using namespace stats_detail;

namespace {

// Written into every text column when temp is created; the distribution pass then overwrites it
// for every class.
const QString kPlaceholder = QStringLiteral("未统计");

struct Counted {
    QString name;
    bool score = false;
};

void build(Database& db, const SummaryMode& mode, SummaryResult& res) {
    // A grade ticked twice counts once.
    QList<int> grades = mode.grades;
    std::sort(grades.begin(), grades.end());
    grades.erase(std::unique(grades.begin(), grades.end()), grades.end());
    if (mode.wholeSchool) {
        res.toggleCaption = QStringLiteral("筛选分班年级 －");
        res.info = QStringLiteral("全校分班数据统计:");
    } else {
        for (const int j : grades) res.info += gradeName(db, j) + QLatin1Char(' ');
        res.info += QStringLiteral("年级分班数据统计:");
        res.toggleCaption = QStringLiteral("显示全校数据 ＋");
    }
    // The captions are set before this check, so without a stu table the window still gets them
    // while ok stays false.
    if (!db.hasTable(QStringLiteral("stu"))) return;

    // Items that count for the division, in priority order.
    std::vector<Counted> items;
    // Fid>2 leaves out the first two items; R from 1 to 9998 marks a counted item, and FMode 2
    // marks a score.
    for (Query q = db.query(QStringLiteral("SELECT FId,FName,FMode,R FROM F WHERE Fid>2 AND R>0 AND R<9999 "
                                           "ORDER BY R, Fid"));
         q.next();)
        items.push_back({q.text(1), q.intValue(2) == 2});

    QString cols;
    for (const Counted& it : items) {
        if (it.score)
            // Rounded below, halves to even like every other average of the program.
            cols += QStringLiteral(", avg(stu.%1) as %2")
                        .arg(quoteId(it.name), quoteId(it.name + QStringLiteral("均")));
        else
            cols += QStringLiteral(", '%1' as %2").arg(kPlaceholder, quoteId(it.name));
    }

    // Only in-school students who are in a class.
    QString filter = QStringLiteral(" where ") + kInSchool +
                     QStringLiteral(" and (stu.banId > 0) and (ban.banid is not null)");
    QVariantList binds;
    // Each ticked grade binds one ? in list order; an empty list becomes (0), which matches no
    // class.
    if (!mode.wholeSchool) {
        QStringList conds;
        for (const int j : grades) {
            conds << QStringLiteral("(ban.jiid=?)");
            binds << j;
        }
        filter += QStringLiteral(" and (") +
                  (conds.isEmpty() ? QStringLiteral("0") : conds.join(QStringLiteral(" or "))) +
                  QLatin1Char(')');
    }

    // If a statement below throws, the Transaction's destructor rolls back to the savepoint, so
    // the previous temp is restored.
    Transaction tx(db);
    db.exec(QStringLiteral("drop table if exists main.\"temp\""));
    // Rows are inserted by grade and then by class id, and the final read orders by rowid to keep
    // that order. The avg values last only until the pass below replaces them.
    db.exec(QStringLiteral("create table main.\"temp\" as select stu.banid as banid, min(stu.年级) as 年级, "
                           "min(ban.banName) as 班级, count(stu.stuId) as 人数") +
                cols + QStringLiteral(" from stu left join ban on stu.banId=ban.banId") + filter +
                QStringLiteral(" group by stu.banId order by min(ban.jiid), stu.banid"),
            binds);

    // Averages to three decimals from the exact sums of stored tenths.
    for (const Counted& it : items) {
        if (!it.score) continue;
        const QString x = QStringLiteral("stu.") + quoteId(it.name);
        std::vector<std::pair<int, QVariant>> averages;
        // All averages are gathered before the first update runs; a class with no score has count
        // 0, so its cell is set to null.
        for (Query q = db.query(QStringLiteral("select stu.banid, sum(%1), count(%1) from stu where "
                                               "(stu.banid in (select banid from main.\"temp\")) and ")
                                    .arg(x) +
                                kInSchool + QStringLiteral(" group by stu.banid"));
             q.next();)
            averages.emplace_back(q.intValue(0), tenthsAverage(q.value(1), q.intValue(2), 3));
        for (const auto& [ban, avg] : averages)
            db.exec(QStringLiteral("update main.\"temp\" set %1=? where banid=?")
                        .arg(quoteId(it.name + QStringLiteral("均"))),
                    {avg, ban});
    }

    // Distribution texts: "value:count " per class, values in the database's value order.
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].score) continue;
        const QString col = quoteId(items[k].name);
        // Qualified, so that a missing column fails instead of reading as a text.
        const QString x = QStringLiteral("stu.") + col;
        QHash<int, QString> texts;
        // The test %1<>'' also skips nulls. Rows come ordered by class and value, so each class's
        // text lists its values in that order, for example "男:25 女:24 ".
        for (Query q = db.query(QStringLiteral("select stu.banid, %1, count(%1) from stu where (%1<>'') and "
                                               "(stu.banid in (select banid from main.\"temp\")) and ")
                                    .arg(x) +
                                kInSchool +
                                QStringLiteral(" group by stu.banid, %1 order by stu.banid, %1").arg(x));
             q.next();)
            texts[q.intValue(0)] +=
                q.text(1) + QLatin1Char(':') + QString::number(q.intValue(2)) + QLatin1Char(' ');
        // Every class gets its text, an empty one when it has no value: the placeholder never stays.
        QList<int> bans;
        for (Query q = db.query(QStringLiteral("select banid from main.\"temp\"")); q.next();)
            bans << q.intValue(0);
        for (const int b : bans) {
            QString t = texts.value(b);
            // A text longer than kDistributionMax by charCount is cut to leftChars(t, 250) and
            // ends in "...".
            if (charCount(t) > kDistributionMax) t = leftChars(t, kDistributionMax) + QStringLiteral("...");
            db.exec(QStringLiteral("update main.\"temp\" set %1=? where banid=?").arg(col), {t, b});
        }
    }
    // Releases the savepoint; temp stays in the file until the next build replaces it.
    tx.commit();

    StatTable& t = res.table;
    Query q = db.query(
        QStringLiteral("select t.*, ban.jiid from main.\"temp\" t left join ban on t.banid=ban.banid "
                       "order by t.rowid"));
    // The appended ban.jiid is the last column and only feeds rowGrade. Column 0, banid, is added
    // hidden, and the other columns keep temp's names: 年级, 班级, 人数, then the items.
    const int n = q.columnCount() - 1;
    for (int c = 0; c < n; ++c) t.addColumn(q.columnName(c), c == 0);
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < n; ++c) row << q.value(c);
        t.rows.push_back(row);
        t.rowGrade.push_back(q.intValue(n));
    }
    res.ok = true;
}

}  // namespace

// all turns false as soon as one named grade is missing from the ticked list; when there is no
// named grade it stays true.
SummaryMode summaryModeAfterRun(Database& db, const QList<int>& tickedGrades) {
    bool all = true;
    for (Query q = db.query(QStringLiteral("select jiid from ji where jiName is not null and jiName<>''"));
         q.next();)
        if (!tickedGrades.contains(q.intValue(0))) all = false;
    return {all, tickedGrades};
}

// Only DbError is caught. The table is cleared because a failure while reading temp back can come
// after columns or rows were already added.
SummaryResult ReShowBd(Database& db, const SummaryMode& mode) {
    SummaryResult res;
    try {
        build(db, mode, res);
    } catch (const DbError&) {
        // A failed rebuild ends silently: the window shows an empty grid.
        res.ok = false;
        res.table.clear();
    }
    return res;
}

QStringList runNotes(const QString& seedLine, const QString& fingerprint) {
    QStringList notes;
    if (!seedLine.isEmpty()) notes << seedLine;
    if (!fingerprint.isEmpty()) notes << QStringLiteral("数据指纹：") + fingerprint;
    return notes;
}

// Returns the table unchanged when there are no notes or no columns. Notes go into the first
// column that is not hidden, or into the last column when every earlier one is hidden; a summary
// hides banid, so they land in column 1. Each added row, the blank one included, gets grade 0.
StatTable withNotes(const StatTable& table, const QStringList& notes) {
    if (notes.isEmpty() || table.isEmpty()) return table;
    StatTable t = table;
    int first = 0;
    while (first < t.columnCount() - 1 && t.isHidden(first)) ++first;
    const QVariantList blank(t.columnCount());
    t.rows.push_back(blank);
    t.rowGrade.push_back(0);
    for (const QString& note : notes) {
        QVariantList row = blank;
        row[first] = note;
        t.rows.push_back(row);
        t.rowGrade.push_back(0);
    }
    return t;
}

}  // namespace qhfb
