#pragma once

#include <QString>
#include <QStringList>

namespace qhfb {

class Database;

namespace taskfile {

// What a look at a task file found before it is opened for use.
struct Damage {
    // Problems in Chinese, one a line; empty when the file is sound.
    QStringList problems;
    // SQLite could still read the file's tables: what can be read may be saved into a new file.
    bool readable = false;
    bool damaged() const { return !problems.isEmpty(); }
};

// Checks an open database: the pages (quick check), the columns of those of our tables it has (a
// missing table is no damage: a database of another program is just no task), the student table's
// column of every information item and its type, and classes whose grade does not exist. Reads only.
Damage inspect(Database& db);

// The same for the file at path (which must carry the database header), read through a connection of
// its own that writes nothing. A file that SQLite cannot read at all is damaged and not readable; a
// file held by another program is not judged (no problems).
Damage inspectFile(const QString& path);

}  // namespace taskfile
}  // namespace qhfb
