#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qhfb {

// A failed database operation; `what()` carries SQLite's own message.
class DbError : public std::runtime_error {
public:
    DbError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Quotes a name for use as an identifier (a table or item column): "name" with inner quotes doubled.
// Every item name that reaches SQL text goes through here.
QString quoteId(const QString& name);

class Query;

// Thin RAII wrapper of one SQLite connection. Values are always bound, never written into SQL.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when `create`) the database at path. With `exclusive`, the connection takes
    // and keeps an exclusive lock, so a second process cannot read or write the file meanwhile;
    // besides SQLite's own lock it holds a whole-file lock of its own, which stays when any other
    // handle of this process on the file is closed (a file dialog looking at the task file's folder
    // drops the process's POSIX locks on it).
    void open(const QString& path, bool exclusive, bool create = false);
    // Opens the database at path for reading only: nothing is written to the file, no lock is kept.
    void openReadOnly(const QString& path);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // Runs one statement with bound values; returns the number of changed rows.
    int exec(const QString& sql, const QVariantList& values = {});
    // Runs several statements without values (schema scripts).
    void execScript(const QString& sql);
    Query query(const QString& sql, const QVariantList& values = {});
    // First column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // The first column of the first row as an int; NULL and no row read as 0.
    int scalarInt(const QString& sql, const QVariantList& values = {});

    QStringList tableNames();
    bool hasTable(const QString& name);
    // Column names of a table in their order.
    QStringList columnNames(const QString& table);
    // Largest value of column in table, 0 for an empty table (new ids are this plus 1).
    int maxId(const QString& table, const QString& column);

    sqlite3* handle() const { return db_; }

private:
    void openWith(const QString& path, int flags);
    void registerFunctions();
    sqlite3* db_ = nullptr;
    QString path_;
    int lockFd_ = -1;  // the whole-file lock of an exclusive connection
    friend class Query;
    friend class Transaction;
};

// One prepared statement with its rows. Use: `for (auto q = db.query(...); q.next();) q.value(0)`.
class Query {
public:
    Query(Database& db, const QString& sql, const QVariantList& values);
    ~Query();
    Query(Query&& other) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool next();
    // Runs the statement again from its start with new values, to its end, and returns the number
    // of changed rows: a write repeated in a loop is prepared once.
    int run(const QVariantList& values);
    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    bool isNull(int i) const;
    int intValue(int i) const;      // NULL reads as 0
    QString text(int i) const;      // NULL reads as ""
    double realValue(int i) const;  // NULL reads as 0

private:
    Database* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// All-or-nothing: commits when `commit()` was called, rolls back otherwise. Nested use joins the
// outer transaction through a savepoint.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& db_;
    QString savepoint_;
    bool done_ = false;
};

}  // namespace qhfb
