/*
 * Reads and writes the class caps kept in ban.stuNum: capRows joins each class to its grade for
 * listing, while setCap and clearCaps write the parsed text, or 0, straight to the table.
 */
#include "presets/ClassCaps.h"

#include "taskstore/Database.h"

namespace qhfb::caps {

QList<CapRow> capRows(Database& db) {
    QList<CapRow> rows;
    for (Query q = db.query(
             QStringLiteral("select banId, jiName, banName, stuNum from ban,ji where ban.jiid=ji.jiid "
                            "order by banId"));
         q.next();) {
        CapRow row;
        row.banId = q.intValue(0);
        row.grade = q.text(1);
        row.className = q.text(2);
        // A NULL cap shows as empty text, which is not the same as a stored 0; that one shows as
        // kAutomatic.
        if (q.isNull(3))
            row.shown = QString();
        else
            row.shown = q.intValue(3) == 0 ? kAutomatic : QString::number(q.intValue(3));
        rows << row;
    }
    return rows;
}

int capFromText(const QString& text) {
    bool ok = false;
    // The text is trimmed and read in base 10, so " 12 " stores 12, while "1.5" or "自动" fails and
    // stores 0.
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

int setCap(Database& db, int banId, const QString& text) {
    const int v = capFromText(text);
    db.exec(QStringLiteral("update ban set stuNum=? where banid=?"), {v, banId});
    return v;
}

void clearCaps(Database& db) { db.exec(QStringLiteral("update ban set stuNum=0")); }

}  // namespace qhfb::caps
