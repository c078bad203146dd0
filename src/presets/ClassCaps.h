#pragma once

#include <QList>
#include <QString>

namespace qhfb {

class Database;

// Class size caps (`stuNum` of ban): 0 = automatic, a positive number fixes how many students the
// division gives the class. Written at once; the caller reloads `loadBanData` afterwards.
namespace caps {

inline const QString kAutomatic = QStringLiteral("自动");

// One row of the cap list: every class whose grade exists, in class id order.
struct CapRow {
    int banId = 0;
    QString grade;
    QString className;
    QString shown;  // "自动" for 0, empty for NULL, else the stored number (a negative one as stored)
};
QList<CapRow> capRows(Database& db);

// The value an edited cap text is stored as: an integer text as it reads (a negative one included),
// anything else (empty, "自动", letters, decimals) 0.
int capFromText(const QString& text);
// Stores the edited text of one class's cap; returns the stored value.
int setCap(Database& db, int banId, const QString& text);
// Every class of the task, in all grades, back to automatic.
void clearCaps(Database& db);

}  // namespace caps
}  // namespace qhfb
