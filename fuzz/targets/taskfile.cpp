// Opening a task file: a file as it stands (a damaged database, a wrong marker), or a database built
// by the input's SQL statements (tables, columns and types that are not ours), opened as the main
// window opens it and then read the way the views read it on open.
#include <sqlite3.h>

#include <QFile>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "division/WorkingSet.h"
#include "stats/Export.h"
#include "stats/Statistics.h"
#include "support/TestSupport.h"
#include "taskstore/TaskFile.h"
#include "taskstore/TaskStore.h"

using namespace qhfb;

namespace {

int denyOutside(void*, int action, const char* arg1, const char*, const char*, const char*) {
    // Nothing reaches other files, and the page bound stays.
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
    if (action == SQLITE_PRAGMA && arg1 &&
        (sqlite3_stricmp(arg1, "max_page_count") == 0 || sqlite3_stricmp(arg1, "temp_store_directory") == 0 ||
         sqlite3_stricmp(arg1, "data_store_directory") == 0))
        return SQLITE_DENY;
    return SQLITE_OK;
}

int stopLongStatements(void* steps) { return ++*static_cast<int*>(steps) > 2000; }

// Runs the statements of `sql` one by one on a new database at path; failing statements are skipped.
void buildDatabase(const QString& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 100000);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 100000);
    sqlite3_exec(db, "PRAGMA max_page_count=2000", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(db, denyOutside, nullptr);
    int steps = 0;
    sqlite3_progress_handler(db, 1000, stopLongStatements, &steps);
    const QByteArray text = sql + '\0';
    const char* at = text.constData();
    for (int n = 0; *at && n < 200; ++n) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, at, -1, &stmt, &tail);
        if (stmt) {
            const QByteArray one = QByteArray(sqlite3_sql(stmt)).toUpper();
            if (!one.contains("VACUUM"))
                while (sqlite3_step(stmt) == SQLITE_ROW) {
                }
            sqlite3_finalize(stmt);
        }
        if (!tail || tail == at) break;
        if (rc != SQLITE_OK && tail == at) break;
        at = tail;
    }
    sqlite3_close(db);
}

}  // namespace

int qhfb::fuzz::taskfile(const uint8_t* data, size_t size) {
    test::ensureCoreApp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzz::scratchPath(QStringLiteral("input.qhfb"));
    for (const char* suffix : {"", "-journal", "-wal", "-shm", ".compact"}) QFile::remove(path + QLatin1String(suffix));
    if (bytes.startsWith(taskfile::databaseHeader()) || bytes.startsWith(taskfile::closedMarker())) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 0;
    } else {
        buildDatabase(path, bytes);
        taskfile::markClosed(path);
    }

    TaskStore store(fuzz::scratchPath(QString()));
    const OpenResult r = store.loadDataFile(path);
    if (!r.ok() && r.message.isEmpty() && r.status != OpenResult::Status::NotFound) abort();
    if (r.ok()) {
        // What the main window reads right after an open; it catches what the tables throw.
        try {
            Database& db = store.db();
            WorkingSet ws;
            ws.loadAll(db);
            reshowTjBd(db, ws, TreeNode::school(), Layer::Top10);
            if (store.hasStudentTable()) studentList(db, TreeNode::school());
        } catch (const std::exception&) {
        }
    }
    store.closeData();
    return 0;
}
