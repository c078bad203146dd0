#pragma once

#include <QString>

namespace qhfb {

class Database;

// SQLite cannot change a column's type in place, so the table is rebuilt: a copy with the new
// declared type is created, the rows are copied over converting the one column, the old table is
// dropped, the copy takes its name and the table's indexes are created again. Column order, every
// other column's type, NOT NULL, defaults, the primary key and all rows are kept. Runs in one
// transaction: on any failure the table is left as it was.
//
// Conversion of the column's values by the new type's affinity:
// - integer types: numbers and texts that read as numbers, rounded to the nearest integer (halves to
//   the even neighbour); blank texts and texts that are no number become NULL;
// - real types (float, double, real): the same without rounding;
// - text types: numbers become their shortest decimal text (975 -> "975", 97.5 -> "97.5",
//   97.0 -> "97"); texts stay;
// - any other declared type: values are copied and SQLite applies the type's affinity.
// NULL stays NULL. Throws DbError when the table or column does not exist or the table carries
// foreign keys (which the rebuild could not keep).
void alterColumnType(Database& db, const QString& table, const QString& column,
                     const QString& newDeclaredType);

}  // namespace qhfb
