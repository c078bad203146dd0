#include "taskstore/TaskCheck.h"

#include <sqlite3.h>

#include "taskstore/Database.h"

namespace qhfb::taskfile {

namespace {

// Problems beyond this many are not listed one by one.
constexpr int kMostListed = 8;

struct TableColumns {
    const char* table;
    QStringList columns;
};

// Our tables and the columns every reader relies on (the student table's item columns come from F).
const std::vector<TableColumns>& ourTables() {
    static const std::vector<TableColumns> tables = {
        {"ji", {QStringLiteral("jiid"), QStringLiteral("jiName")}},
        {"ban", {QStringLiteral("banid"), QStringLiteral("jiid"), QStringLiteral("banName"), QStringLiteral("stuNum")}},
        {"F", {QStringLiteral("Fid"), QStringLiteral("FName"), QStringLiteral("FMode"), QStringLiteral("R")}},
        {"teshu",
         {QStringLiteral("stuId"), QStringLiteral("yufen"), QStringLiteral("bufen"), QStringLiteral("nopai"),
          QStringLiteral("changed")}},
        {"tong", {QStringLiteral("z"), QStringLiteral("tong"), QStringLiteral("butong")}},
    };
    return tables;
}

const QStringList& studentFixedColumns() {
    static const QStringList columns{QStringLiteral("stuId"), QStringLiteral("姓名"), QStringLiteral("年级"),
                                     QStringLiteral("banId"), QStringLiteral("state"), QStringLiteral("orderId")};
    return columns;
}

// SQLite's affinity of a declared column type.
enum class Affinity { Integer, Text, Blob, Real, Numeric };
Affinity affinityOf(const QString& declared) {
    const QString t = declared.toUpper();
    if (t.contains(u"INT")) return Affinity::Integer;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT")) return Affinity::Text;
    if (t.isEmpty() || t.contains(u"BLOB")) return Affinity::Blob;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB")) return Affinity::Real;
    return Affinity::Numeric;
}

class Findings {
public:
    void add(const QString& text) {
        if (list_.size() < kMostListed) list_ << text;
        ++count_;
    }
    QStringList take() {
        if (count_ > list_.size()) list_ << QStringLiteral("……另有%1处问题").arg(count_ - list_.size());
        return list_;
    }
    bool any() const { return count_ > 0; }

private:
    QStringList list_;
    int count_ = 0;
};

// Column names and declared types of a table, by name compared without case (as SQLite does).
QList<QPair<QString, QString>> columnsOf(Database& db, const QString& table) {
    QList<QPair<QString, QString>> cols;
    for (Query q = db.query(QStringLiteral("select name, type from pragma_table_info(?) order by cid"), {table});
         q.next();)
        cols.append({q.text(0), q.text(1)});
    return cols;
}

const QPair<QString, QString>* findColumn(const QList<QPair<QString, QString>>& cols, const QString& name) {
    for (const auto& c : cols)
        if (c.first.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

void checkPages(Database& db, Findings& found) {
    // The first report says enough (it lists several pages); reading on may fail on the damage itself.
    Query q = db.query(QStringLiteral("PRAGMA quick_check(20)"));
    if (q.next() && q.text(0) != u"ok") found.add(QStringLiteral("数据页损坏：") + q.text(0));
}

void checkTables(Database& db, Findings& found) {
    // A table of ours that is missing is no damage (a database of another program opens and shows
    // nothing, an old task gains the width table); one that is there must have what readers rely on.
    const QStringList tables = db.tableNames();
    for (const TableColumns& t : ourTables()) {
        const QString table = QString::fromLatin1(t.table);
        if (!tables.contains(table)) continue;
        const auto cols = columnsOf(db, table);
        for (const QString& c : t.columns)
            if (!findColumn(cols, c)) found.add(QStringLiteral("表“%1”缺少“%2”列").arg(table, c));
    }
    if (!tables.contains(QStringLiteral("stu"))) return;
    const auto cols = columnsOf(db, QStringLiteral("stu"));
    for (const QString& c : studentFixedColumns())
        if (!findColumn(cols, c)) found.add(QStringLiteral("学生表缺少“%1”列").arg(c));
    if (!tables.contains(QStringLiteral("F")) || !findColumn(columnsOf(db, QStringLiteral("F")), QStringLiteral("FMode")))
        return;
    for (Query q = db.query(QStringLiteral("select FName, FMode from F where Fid>=3 order by Fid")); q.next();) {
        const QString name = q.text(0);
        const auto* col = findColumn(cols, name);
        if (!col) {
            found.add(QStringLiteral("学生表缺少信息项“%1”的列").arg(name));
            continue;
        }
        const Affinity a = affinityOf(col->second);
        const bool score = q.intValue(1) == 2;
        const bool fits = score ? (a == Affinity::Integer || a == Affinity::Numeric || a == Affinity::Real)
                                : a == Affinity::Text;
        if (!fits)
            found.add(QStringLiteral("信息项“%1”的列类型（%2）不是%3")
                          .arg(name, col->second.isEmpty() ? QStringLiteral("无") : col->second,
                               score ? QStringLiteral("分数") : QStringLiteral("文字")));
    }
}

void checkRows(Database& db, Findings& found) {
    const QStringList tables = db.tableNames();
    if (!tables.contains(QStringLiteral("ban")) || !tables.contains(QStringLiteral("ji"))) return;
    for (Query q = db.query(QStringLiteral("select banid, banName, jiid from ban where jiid is null or jiid not in "
                                           "(select jiid from ji) order by banid"));
         q.next();)
        found.add(QStringLiteral("班级“%1”（编号%2）所属的年级（编号%3）不存在")
                      .arg(q.text(1))
                      .arg(q.intValue(0))
                      .arg(q.isNull(2) ? QStringLiteral("无") : q.text(2)));
}

}  // namespace

Damage inspect(Database& db) {
    Damage d;
    Findings found;
    try {
        checkPages(db, found);
        // Tables are read only from sound pages: a damaged file's tables would tell nothing reliable.
        if (!found.any()) {
            checkTables(db, found);
            if (!found.any()) checkRows(db, found);
        }
        d.readable = true;
    } catch (const DbError& e) {
        found.add(QStringLiteral("无法读取：") + QString::fromStdString(e.what()));
        d.readable = false;
    }
    d.problems = found.take();
    return d;
}

Damage inspectFile(const QString& path) {
    Database db;
    try {
        db.openReadOnly(path);
    } catch (const DbError& e) {
        const int primary = e.code() & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_CANTOPEN ||
            primary == SQLITE_READONLY)
            return {};  // held by another program or a journal to roll back: the open itself tells
        Damage d;
        d.problems << QStringLiteral("无法读取：") + QString::fromStdString(e.what());
        return d;
    }
    Damage d = inspect(db);
    if (d.damaged()) {
        // Readable means the tables can still be listed; pages may be lost all the same.
        try {
            db.tableNames();
        } catch (const DbError&) {
            d.readable = false;
        }
    }
    return d;
}

}  // namespace qhfb::taskfile
