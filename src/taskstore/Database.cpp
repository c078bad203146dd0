#include "taskstore/Database.h"

#include <sqlite3.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <cmath>

namespace qhfb {

QString quoteId(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {

[[noreturn]] void fail(sqlite3* db, int rc, const QString& context = {}) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!context.isEmpty()) msg += " [" + context.toStdString() + "]";
    throw DbError(msg, rc);
}

void bindAll(sqlite3* db, sqlite3_stmt* stmt, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::Bool:
                    rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
                    break;
                default: {
                    const QByteArray t = v.toString().toUtf8();
                    rc = sqlite3_bind_text(stmt, i + 1, t.constData(), static_cast<int>(t.size()),
                                           SQLITE_TRANSIENT);
                }
            }
        }
        if (rc != SQLITE_OK) fail(db, rc);
    }
}

// isnumeric(x): 1 when x is a number or a text that reads as a decimal number.
void isNumericFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (t != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))).trimmed();
    bool ok = false;
    const double v = s.toDouble(&ok);
    sqlite3_result_int(ctx, ok && std::isfinite(v) ? 1 : 0);  // "inf" and "nan" are no numbers
}

}  // namespace

Database::~Database() { close(); }

void Database::openWith(const QString& path, int flags) {
    close();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw DbError(msg, rc);
    }
    db_ = db;
    path_ = path;
    sqlite3_extended_result_codes(db_, 1);
    // A double-quoted name that is no column must fail, not turn silently into a text literal.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

namespace {

// An exclusive connection keeps a lock of its own on the whole file. SQLite's lock on POSIX systems
// is a record lock, which the process loses as soon as any handle of it on the file is closed (a
// file dialog in the task's folder does that); a BSD lock belongs to this handle alone and stays.
// Windows locks belong to the handle that took them, so SQLite's own lock is enough there.
// Returns the lock's descriptor (-1: none needed); throws when another process holds the file.
int lockWholeFile(const QString& path) {
#if defined(_WIN32)
    Q_UNUSED(path);
    return -1;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (fd >= 0) ::close(fd);
    throw DbError("database is locked", SQLITE_BUSY);
#endif
}

void unlockWholeFile(int fd) {
#if !defined(_WIN32)
    if (fd >= 0) ::close(fd);
#else
    Q_UNUSED(fd);
#endif
}

}  // namespace

void Database::openReadOnly(const QString& path) {
    openWith(path, SQLITE_OPEN_READONLY);
    // A damaged schema (a table whose pages are gone) is read as far as it goes instead of failing at
    // once: the connection cannot write, so this only lets the readable tables be read.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
    try {
        scalar(QStringLiteral("select count(*) from sqlite_master"));
        registerFunctions();
    } catch (...) {
        close();
        throw;
    }
}

void Database::open(const QString& path, bool exclusive, bool create) {
    openWith(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
    try {
        execScript(QStringLiteral("PRAGMA foreign_keys=ON"));
        if (exclusive) {
            // Take the lock now and keep it: a second process fails on its first statement.
            execScript(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"));
            lockFd_ = lockWholeFile(path);
        }
        // Touch the schema so that a file that is not a database fails here, not later.
        scalar(QStringLiteral("select count(*) from sqlite_master"));
        registerFunctions();
    } catch (...) {
        close();
        throw;
    }
}

void Database::close() {
    unlockWholeFile(lockFd_);
    lockFd_ = -1;
    if (!db_) return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    path_.clear();
}

void Database::registerFunctions() {
    sqlite3_create_function_v2(db_, "isnumeric", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, isNumericFn,
                               nullptr, nullptr, nullptr);
}

int Database::exec(const QString& sql, const QVariantList& values) {
    Query q(*this, sql, values);
    while (q.next()) {
    }
    return sqlite3_changes(db_);
}

void Database::execScript(const QString& sql) {
    if (!db_) throw DbError("database not open", SQLITE_MISUSE);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

Query Database::query(const QString& sql, const QVariantList& values) { return Query(*this, sql, values); }

QVariant Database::scalar(const QString& sql, const QVariantList& values) {
    Query q(*this, sql, values);
    if (!q.next()) return {};
    return q.value(0);
}

int Database::scalarInt(const QString& sql, const QVariantList& values) {
    return scalar(sql, values).toInt();
}

QStringList Database::tableNames() {
    QStringList names;
    for (Query q(*this,
                 QStringLiteral("select name from sqlite_master where type='table' and name not like "
                                "'sqlite\\_%' escape '\\' order by rowid"),
                 {});
         q.next();)
        names << q.text(0);
    return names;
}

bool Database::hasTable(const QString& name) { return tableNames().contains(name); }

QStringList Database::columnNames(const QString& table) {
    QStringList names;
    for (Query q(*this, QStringLiteral("select name from pragma_table_info(?) order by cid"), {table});
         q.next();)
        names << q.text(0);
    return names;
}

int Database::maxId(const QString& table, const QString& column) {
    return scalarInt(QStringLiteral("select max(%1) from %2").arg(quoteId(column), quoteId(table)));
}

Query::Query(Database& db, const QString& sql, const QVariantList& values) : db_(&db) {
    if (!db.db_) throw DbError("database not open", SQLITE_MISUSE);
    const QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db.db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db.db_, rc, sql);
    try {
        bindAll(db.db_, stmt_, values);
    } catch (...) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw;
    }
}

Query::~Query() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Query::Query(Query&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

bool Query::next() {
    if (!stmt_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_->db_, rc);
}

int Query::run(const QVariantList& values) {
    if (!stmt_) throw DbError("statement moved away", SQLITE_MISUSE);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    bindAll(db_->db_, stmt_, values);
    while (next()) {
    }
    return sqlite3_changes(db_->db_);
}

int Query::columnCount() const { return sqlite3_column_count(stmt_); }

QString Query::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }

QVariant Query::value(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt_, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, i);
        case SQLITE_NULL:
            return {};
        default:
            return text(i);
    }
}

bool Query::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

int Query::intValue(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return static_cast<int>(sqlite3_column_int64(stmt_, i));
        case SQLITE_FLOAT:
            return static_cast<int>(sqlite3_column_double(stmt_, i));
        case SQLITE_NULL:
            return 0;
        default:
            return text(i).trimmed().toInt();
    }
}

QString Query::text(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    if (!t) return QString();
    return QString::fromUtf8(t, sqlite3_column_bytes(stmt_, i));
}

double Query::realValue(int i) const {
    if (sqlite3_column_type(stmt_, i) == SQLITE_TEXT) return text(i).trimmed().toDouble();
    return sqlite3_column_double(stmt_, i);
}

namespace {
std::atomic<int> savepointCounter{0};
}

Transaction::Transaction(Database& db) : db_(db) {
    savepoint_ = QStringLiteral("qhfb_sp%1").arg(++savepointCounter);
    db_.execScript(QStringLiteral("SAVEPOINT ") + savepoint_);
}

Transaction::~Transaction() {
    if (done_ || !db_.isOpen()) return;
    try {
        db_.execScript(QStringLiteral("ROLLBACK TO ") + savepoint_ + QStringLiteral("; RELEASE ") +
                       savepoint_);
    } catch (...) {
    }
}

void Transaction::commit() {
    db_.execScript(QStringLiteral("RELEASE ") + savepoint_);
    done_ = true;
}

}  // namespace qhfb
