#include "taskstore/TableRebuild.h"

#include <sqlite3.h>

#include <QStringList>
#include <cmath>

#include "common/TextHelpers.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

// The numbers are written into the generated SQL and compared again in convertFn, so each code
// must keep its value.
enum Target { kKeep = 0, kToInteger = 1, kToReal = 2, kToText = 3 };

// The affinity SQLite gives a declared type, reduced to what the conversion needs.
Target targetOf(const QString& declaredType) {
    // The checks follow SQLite's affinity rules in their order, which matters: "FLOATING POINT"
    // contains INT and so counts as integer. Types matching none of them, such as NUMERIC or
    // DECIMAL, get kKeep.
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("INT"))) return kToInteger;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("TEXT")))
        return kToText;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB"))) return kKeep;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return kToReal;
    return kKeep;
}

// Infinities and NaN become NULL for either target; integer targets round first, so 97.5 gives 98
// and 96.5 gives 96.
void resultNumber(sqlite3_context* ctx, double x, bool integer) {
    if (!std::isfinite(x)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (!integer) {
        sqlite3_result_double(ctx, x);
        return;
    }
    const double r = roundHalfEven(x);
    // 9.2e18 stays just under the int64 limit of about 9.22e18, so the cast below never receives
    // an out-of-range value.
    if (std::fabs(r) >= 9.2e18) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
}

// qhfb_convert_column(value, target): the value as the rebuilt column holds it.
void convertFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int target = sqlite3_value_int(argv[1]);
    sqlite3_value* v = argv[0];
    const int type = sqlite3_value_type(v);
    // kKeep copies any value as is, leaving the column's new affinity to decide how it is stored.
    if (type == SQLITE_NULL || target == kKeep) {
        sqlite3_result_value(ctx, v);
        return;
    }
    if (target == kToText) {
        if (type == SQLITE_INTEGER) {
            const QByteArray t = QByteArray::number(static_cast<qlonglong>(sqlite3_value_int64(v)));
            sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        } else if (type == SQLITE_FLOAT) {
            // Fifteen significant digits with 'g' drop trailing zeros and the point, so 97.0 gives
            // "97" and 0.1 stays "0.1".
            const QByteArray t = QString::number(sqlite3_value_double(v), 'g', 15).toUtf8();
            sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_result_value(ctx, v);
        }
        return;
    }
    const bool integer = target == kToInteger;
    if (type == SQLITE_INTEGER) {
        if (integer)
            sqlite3_result_int64(ctx, sqlite3_value_int64(v));
        else
            sqlite3_result_double(ctx, static_cast<double>(sqlite3_value_int64(v)));
        return;
    }
    if (type == SQLITE_FLOAT) {
        resultNumber(ctx, sqlite3_value_double(v), integer);
        return;
    }
    if (type == SQLITE_TEXT) {
        // Whitespace is trimmed before parsing, so " 12.5 " becomes 12 under an integer target;
        // unparsable or blank text becomes NULL.
        const QString s =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v))
                .trimmed();
        bool ok = false;
        const double x = s.toDouble(&ok);
        if (ok && !s.isEmpty())
            resultNumber(ctx, x, integer);
        else
            sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_null(ctx);  // a blob is no number
}

// pk is the column's 1-based position in the primary key, or 0 when the column is not part of it.
struct ColumnInfo {
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;  // the default's SQL text, null when none
    int pk = 0;
};

QList<ColumnInfo> columnsOf(Database& db, const QString& table) {
    QList<ColumnInfo> cols;
    for (Query q = db.query(
             QStringLiteral("select name, type, \"notnull\", dflt_value, pk from pragma_table_info(?) "
                            "order by cid"),
             {table});
         q.next();) {
        ColumnInfo c;
        c.name = q.text(0);
        c.type = q.text(1);
        c.notNull = q.intValue(2) != 0;
        c.defaultValue = q.value(3);
        c.pk = q.intValue(4);
        cols << c;
    }
    return cols;
}

// The inner loop runs only for tables that declare foreign keys. It reports a match when such a
// table is this one, or when any of its keys names this table as parent.
bool hasForeignKeys(Database& db, const QString& table) {
    for (const QString& other : db.tableNames()) {
        for (Query q = db.query(QStringLiteral("select \"table\" from pragma_foreign_key_list(?)"), {other});
             q.next();)
            if (other.compare(table, Qt::CaseInsensitive) == 0 ||
                q.text(0).compare(table, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

}  // namespace

void alterColumnType(Database& db, const QString& table, const QString& column,
                     const QString& newDeclaredType) {
    if (!db.hasTable(table)) throw DbError("no such table: " + table.toStdString(), SQLITE_ERROR);
    const QList<ColumnInfo> cols = columnsOf(db, table);
    int changed = -1;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(column, Qt::CaseInsensitive) == 0) changed = i;
    if (changed < 0) throw DbError("no such column: " + column.toStdString(), SQLITE_ERROR);
    if (hasForeignKeys(db, table))
        throw DbError("cannot rebuild a table that takes part in foreign keys: " + table.toStdString(),
                      SQLITE_ERROR);

    // Registered on every call so that the insert below can use it on this connection.
    sqlite3_create_function_v2(db.handle(), "qhfb_convert_column", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, convertFn, nullptr, nullptr, nullptr);

    const QString createSql =
        db.scalar(QStringLiteral("select sql from sqlite_master where type='table' and name=?"), {table})
            .toString();
    const bool autoIncrement = createSql.contains(QLatin1String("autoincrement"), Qt::CaseInsensitive);
    int pkCount = 0;
    for (const ColumnInfo& c : cols)
        if (c.pk > 0) ++pkCount;

    const QString scratch = QStringLiteral("qhfb_rebuild_") + table;
    QStringList defs, names, selects;
    QStringList pkNames(pkCount);
    for (int i = 0; i < cols.size(); ++i) {
        const ColumnInfo& c = cols[i];
        const QString type = i == changed ? newDeclaredType : c.type;
        QString def = quoteId(c.name);
        if (!type.isEmpty()) def += QLatin1Char(' ') + type;
        // A lone key column is declared inline so that an integer primary key keeps its rowid
        // role. Several key columns get a table-level constraint after the loop instead.
        if (c.pk > 0 && pkCount == 1) {
            def += QStringLiteral(" primary key");
            if (autoIncrement) def += QStringLiteral(" autoincrement");
        }
        if (c.notNull) def += QStringLiteral(" not null");
        if (!c.defaultValue.isNull()) def += QStringLiteral(" default ") + c.defaultValue.toString();
        defs << def;
        // Filled by key position: columns a and b with pk 2 and 1 give primary key(b,a).
        if (c.pk > 0 && pkCount > 1) pkNames[c.pk - 1] = quoteId(c.name);
        names << quoteId(c.name);
        selects << (i == changed ? QStringLiteral("qhfb_convert_column(%1,%2)")
                                       .arg(quoteId(c.name))
                                       .arg(static_cast<int>(targetOf(newDeclaredType)))
                                 : quoteId(c.name));
    }
    if (pkCount > 1)
        defs << QStringLiteral("primary key(") + pkNames.join(QLatin1Char(',')) + QLatin1Char(')');

    QStringList extras;  // indexes and triggers, created again on the rebuilt table
    // Read before the drop, which removes them. Entries without sql are the indexes behind UNIQUE
    // or PRIMARY KEY constraints, and these return with the constraints in defs.
    for (Query q =
             db.query(QStringLiteral("select sql from sqlite_master where type in ('index','trigger') and "
                                     "tbl_name=? and sql is not null order by rowid"),
                      {table});
         q.next();)
        extras << q.text(0);

    Transaction tx(db);
    // A scratch table left by an earlier run would make the create fail.
    db.exec(QStringLiteral("drop table if exists ") + quoteId(scratch));
    db.exec(QStringLiteral("create table %1(%2)").arg(quoteId(scratch), defs.join(QLatin1Char(','))));
    db.exec(QStringLiteral("insert into %1(%2) select %3 from %4")
                .arg(quoteId(scratch), names.join(QLatin1Char(',')), selects.join(QLatin1Char(',')),
                     quoteId(table)));
    db.exec(QStringLiteral("drop table ") + quoteId(table));
    db.exec(QStringLiteral("alter table %1 rename to %2").arg(quoteId(scratch), quoteId(table)));
    // Replayed after the rename so they attach to the table under its own name.
    for (const QString& sql : extras) db.exec(sql);
    tx.commit();
}

}  // namespace qhfb
