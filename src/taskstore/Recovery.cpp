/*
 * Saves what can still be read of a damaged task file into a new one. recoverTaskFile copies the
 * damaged file into a temporary folder, opens that copy read-only, builds a fresh schema in the
 * target and, inside one transaction, copies grades, classes, items with their student columns,
 * presets, groups and column widths. Each table goes through readRows, which steps past unreadable
 * pages and reports whether rows were lost, and each value passes a converter that turns what does
 * not fit into NULL. tellDamagedFile is the user-facing path: it asks, lets the user pick the
 * target, runs the recovery and reports the outcome.
 */
#include "taskstore/Recovery.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>

#include "common/Prompts.h"
#include "taskstore/Database.h"
#include "taskstore/Schema.h"
#include "taskstore/TaskFile.h"
#include "taskstore/TaskStore.h"

namespace qhfb {

namespace taskfile {

namespace {

// Reads the rows of a table in rowid order, going on past pages that cannot be read. `columns` are
// read by name; one the table lacks reads as NULL. Returns false when some rows were lost.
bool readRows(Database& src, const QString& table, const QStringList& columns,
              const std::function<void(const QVariantList&)>& row) {
    // Column names are matched without regard to case, so asking for stuId finds a column stored
    // as stuid; a missing column is selected as the literal NULL, so every row keeps the same
    // positions.
    const QStringList present = src.columnNames(table);
    QStringList select{QStringLiteral("rowid")};
    for (const QString& c : columns) {
        bool has = false;
        for (const QString& p : present) has = has || p.compare(c, Qt::CaseInsensitive) == 0;
        select << (has ? quoteId(c) : QStringLiteral("NULL"));
    }
    const QString sql = QStringLiteral("select %1 from %2 where rowid>? order by rowid")
                            .arg(select.join(QLatin1Char(',')), quoteId(table));
    // last holds the rowid of the last row handed to row; starting at the smallest qint64 lets the
    // first pass return every row.
    qint64 last = std::numeric_limits<qint64>::min();
    qint64 jump = 1;
    bool complete = true;
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            for (Query q = src.query(sql, {last}); q.next();) {
                last = q.value(0).toLongLong();
                QVariantList values;
                for (int i = 1; i <= columns.size(); ++i) values << q.value(i);
                row(values);
            }
            // A pass that reaches the end returns true only when no earlier pass failed.
            return complete;
        } catch (const DbError&) {
            // A page that cannot be read: go on a little further each time.
            complete = false;
            // Trace: rows up to rowid 5 were read when a page fails, so the next pass starts after
            // rowid 6 (jump 1), a further failure adds 4, then 16, and so on; a failure before any
            // row starts the count at 0. Rows in each skipped span are lost.
            if (last == std::numeric_limits<qint64>::min()) last = 0;
            if (last > std::numeric_limits<qint64>::max() - jump) return false;  // jump stays below 4^20
            last += jump;
            jump *= 4;
        }
    }
    // After 20 failed passes the remaining rows are given up.
    return false;
}

// Scores are read as text and parsed as a number, so " 87.5 " becomes 88 (llround rounds halves
// away from zero); unparsable, infinite or beyond-int values become NULL.
QVariant scoreValue(const QVariant& v) {
    if (v.isNull()) return {};
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 2147483647.0) return {};
    return qint64(std::llround(d));
}

QVariant intValue(const QVariant& v) {
    if (v.isNull()) return {};
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // Integers outside the int range become NULL rather than being cut down.
    return ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? QVariant(n)
                                                                                              : QVariant();
}

QVariant textValue(const QVariant& v) { return v.isNull() ? QVariant() : QVariant(v.toString()); }

}  // namespace

RecoverResult recoverTaskFile(const QString& damaged, const QString& target, const QString& scratchDir) {
    RecoverResult r;
    if (QFileInfo::exists(target)) {
        r.message = msg::kNoOverwrite;
        return r;
    }
    // With no scratch folder the default temporary location is used; the folder and the copy
    // inside it are removed when scratch goes out of scope.
    QTemporaryDir scratch(scratchDir.isEmpty() ? QString() : scratchDir + QStringLiteral("/qhfb-recover-XXXXXX"));
    const QString copy = scratch.filePath(QStringLiteral("damaged.qhfb"));
    if (!scratch.isValid() || !QFile::copy(damaged, copy) || !markOpen(copy)) {
        r.message = msg::kRecoverFailed;
        return r;
    }
    try {
        Database src;
        src.openReadOnly(copy);
        const QStringList tables = src.tableNames();
        auto has = [&](const char* t) { return tables.contains(QString::fromLatin1(t)); };

        Database out;
        // The target is created without an exclusive lock, and user_version is set to 0 before the
        // schema is built.
        out.open(target, false, true);
        out.execScript(QStringLiteral("PRAGMA user_version=0"));
        schema::createTaskSchema(out);
        // All inserts, including recreateStudentTable's own transaction, which joins this one,
        // commit together; an exception rolls them all back.
        Transaction tx(out);
        bool lost = false;

        QSet<qint64> grades;
        if (has("ji"))
            lost |= !readRows(src, QStringLiteral("ji"), {QStringLiteral("jiid"), QStringLiteral("jiName")},
                              [&](const QVariantList& v) {
                                  const QVariant id = intValue(v[0]);
                                  // A grade needs an int id of at least 1; a repeated id keeps
                                  // only the first row read, and the kept ids decide below which
                                  // classes are copied.
                                  if (id.isNull() || id.toLongLong() < 1 || grades.contains(id.toLongLong())) return;
                                  out.exec(QStringLiteral("insert into ji(jiid,jiName) values(?,?)"), {id, textValue(v[1])});
                                  grades.insert(id.toLongLong());
                              });
        if (has("ban"))
            lost |= !readRows(src, QStringLiteral("ban"),
                              {QStringLiteral("banid"), QStringLiteral("jiid"), QStringLiteral("banName"),
                               QStringLiteral("stuNum")},
                              [&](const QVariantList& v) {
                                  const QVariant id = intValue(v[0]), ji = intValue(v[1]);
                                  if (id.isNull() || id.toLongLong() < 1 || ji.isNull() || !grades.contains(ji.toLongLong()))
                                      return;
                                  // insert or ignore skips a class whose banid is already taken,
                                  // and exec's count of changed rows adds 0 for it, so classes
                                  // counts only rows written.
                                  r.classes += out.exec(QStringLiteral("insert or ignore into ban(banid,jiid,banName,stuNum) "
                                                                       "values(?,?,?,?)"),
                                                        {id, ji, textValue(v[2]), intValue(v[3])});
                              });
        r.grades = int(grades.size());

        if (has("stu")) {
            // Items in their order; the student table is made anew with each item's proper type.
            QList<schema::ItemDef> items;
            QSet<QString> names{QStringLiteral("stuid"), QStringLiteral("姓名"), QStringLiteral("年级"),
                                QStringLiteral("banid"), QStringLiteral("state"), QStringLiteral("orderid")};
            // Item definitions come from F rows from Fid 3 on, the same numbering
            // recreateStudentTable writes; ids 1 and 2 are the fixed name and grade rows.
            if (has("F"))
                for (Query q = src.query(QStringLiteral("select FName, FMode, R from F where Fid>=3 order by Fid"));
                     q.next();) {
                    const QString name = q.text(0);
                    // Names are compared lowercased, so an item that repeats a fixed column or an
                    // earlier item in any case is dropped.
                    if (name.isEmpty() || names.contains(name.toLower())) continue;
                    names.insert(name.toLower());
                    int mode = q.intValue(1);
                    // Mode 1 is kept only for the item named 性别; any other mode 1, or any mode
                    // outside 1 to 3, becomes 3, and a NULL R becomes 9999, which gives a text(50)
                    // column.
                    if (mode < 1 || mode > 3 || (mode == 1 && name != QStringLiteral("性别"))) mode = 3;
                    items.push_back({name, mode, q.isNull(2) ? 9999 : q.intValue(2)});
                }
            // This also empties teshu and tong in the target, which is why those tables are copied
            // only afterwards.
            schema::recreateStudentTable(out, items);
            r.items = int(items.size());
            // The first six names fix positions 0 to 5 of every row read below, and item i then
            // sits at position 6 + i in both the column list and the value list.
            QStringList cols{QStringLiteral("stuId"), QStringLiteral("姓名"), QStringLiteral("年级"),
                             QStringLiteral("banId"), QStringLiteral("state"), QStringLiteral("orderId")};
            QString marks = QStringLiteral("?,?,?,?,?,?");
            QStringList quoted;
            for (const QString& c : cols) quoted << quoteId(c);
            for (const schema::ItemDef& i : items) {
                cols << i.name;
                quoted << quoteId(i.name);
                marks += QStringLiteral(",?");
            }
            const QString insert =
                QStringLiteral("insert or ignore into stu(%1) values(%2)").arg(quoted.join(QLatin1Char(',')), marks);
            lost |= !readRows(src, QStringLiteral("stu"), cols, [&](const QVariantList& v) {
                const QVariant id = intValue(v[0]);
                if (id.isNull() || id.toLongLong() < 1) return;
                QVariantList values{id, textValue(v[1]), textValue(v[2]), intValue(v[3]), intValue(v[4]),
                                    intValue(v[5])};
                for (int i = 0; i < items.size(); ++i)
                    values << (items[i].mode == 2 ? scoreValue(v[6 + i]) : textValue(v[6 + i]));
                // A repeated stuId is ignored and not counted.
                r.students += out.exec(insert, values);
            });
        }
        if (has("teshu"))
            lost |= !readRows(src, QStringLiteral("teshu"),
                              {QStringLiteral("stuId"), QStringLiteral("yufen"), QStringLiteral("bufen"),
                               QStringLiteral("nopai"), QStringLiteral("changed")},
                              [&](const QVariantList& v) {
                                  // Presets, groups and column widths are copied with no check
                                  // beyond the int conversion, which turns bad values into NULL.
                                  out.exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) "
                                                          "values(?,?,?,?,?)"),
                                           {intValue(v[0]), intValue(v[1]), intValue(v[2]), intValue(v[3]),
                                            intValue(v[4])});
                              });
        if (has("tong"))
            lost |= !readRows(src, QStringLiteral("tong"),
                              {QStringLiteral("z"), QStringLiteral("tong"), QStringLiteral("butong")},
                              [&](const QVariantList& v) {
                                  out.exec(QStringLiteral("insert into tong(z,tong,butong) values(?,?,?)"),
                                           {intValue(v[0]), intValue(v[1]), intValue(v[2])});
                              });
        if (has("tableWidth"))
            lost |= !readRows(src, QStringLiteral("tableWidth"), {QStringLiteral("colName"), QStringLiteral("colWidth")},
                              [&](const QVariantList& v) {
                                  out.exec(QStringLiteral("insert into tableWidth(colName,colWidth) values(?,?)"),
                                           {textValue(v[0]), intValue(v[1])});
                              });
        tx.commit();
        out.close();
        markClosed(target);
        r.somethingLost = lost;
    } catch (const std::exception&) {
        // The try block's locals, both connections and the transaction among them, are destroyed
        // before this handler runs, so the half-written target is removed after the rollback.
        QFile::remove(target);
        r.message = msg::kRecoverFailed;
        return r;
    }
    r.ok = true;
    r.path = target;
    r.message = msg::recovered(r.path, r.grades, r.classes, r.students, r.somethingLost);
    return r;
}

}  // namespace taskfile

QString tellDamagedFile(const OpenResult& result, Prompts& prompts, const QString& scratchDir) {
    // A file SQLite cannot read at all is only reported; no recovery is offered.
    if (!result.recoverable) {
        prompts.message(result.message);
        return {};
    }
    // Recovery is only attempted after a Yes, which is also the default button.
    if (prompts.ask(QString(), result.message + QStringLiteral("\n\n") + msg::kOfferRecovery, Prompts::Buttons::YesNo,
                    Prompts::Answer::Yes) != Prompts::Answer::Yes)
        return {};
    const QString chosen = prompts.saveFileName(msg::kRecoverTitle, QStringLiteral("青禾分班数据文件(*.qhfb)|*.qhfb"),
                                                taskfile::proposedFileName(QDateTime::currentDateTime()));
    if (chosen.isEmpty()) return {};
    // withTaskExtension is applied to the dialog's choice before recovery, so the existence check
    // inside recoverTaskFile sees the final name.
    const taskfile::RecoverResult r =
        taskfile::recoverTaskFile(result.damagedPath, taskfile::withTaskExtension(chosen), scratchDir);
    prompts.message(r.message);
    return r.ok ? r.path : QString();
}

}  // namespace qhfb
