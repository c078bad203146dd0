/*
 * Loads the students a picker offers and finds them by name or by the letters GetPyChar yields for
 * the name. loadPickerRows reads students whose state is 0 or null, sorted by grade then id, and
 * setSearchKeys fills each row's upper-cased search keys; findNextRow then walks a caller's
 * display order to the next row whose keys contain the typed text.
 */
#include "shell/presets/PickerRows.h"

#include "common/TextHelpers.h"
#include "taskstore/Database.h"

namespace qhfb {

void setSearchKeys(PickerRow& row) {
    row.nameUpper = row.name.toUpper();
    row.initialsUpper = GetPyChar(row.name).toUpper();
}

std::vector<PickerRow> loadPickerRows(Database& db) {
    std::vector<PickerRow> rows;
    // The left join keeps students that have no matching class row.
    for (Query q = db.query(
             QStringLiteral("select stu.stuId,stu.年级,ban.banName,stu.姓名 from stu left join ban on "
                            "stu.banid=ban.banid where state=0 or state is null "
                            "order by stu.年级,stu.stuId"));
         q.next();) {
        PickerRow r;
        r.stuId = q.intValue(0);
        r.grade = q.text(1);
        r.className = q.text(2);
        r.name = q.text(3);
        setSearchKeys(r);
        rows.push_back(std::move(r));
    }
    return rows;
}

int findNextRow(const std::vector<PickerRow>& rows, const QList<int>& order, int current,
                const QString& text) {
    // An empty text finds nothing, and with an empty order the loop does not run, so no division
    // by zero occurs.
    if (text.isEmpty()) return -1;
    const QString needle = text.toUpper();
    const int n = static_cast<int>(order.size());
    for (int step = 1; step <= n; ++step) {
        // Search starts after current and wraps: with 4 entries in order and current 2 it checks
        // positions 3, 0, 1, 2, so the current entry is tried last; current -1 starts at 0. The
        // result is a position in order, not an index into rows.
        const int pos = ((current < 0 ? -1 : current) + step) % n;
        const PickerRow& r = rows[order[pos]];
        if (r.nameUpper.contains(needle) || r.initialsUpper.contains(needle)) return pos;
    }
    return -1;
}

}  // namespace qhfb
