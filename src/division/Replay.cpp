/*
 * Re-runs the division for chosen grades and lists the students whose class changed. It snapshots
 * each valid grade's in-school students and classes, then runs runDivision with the given random
 * source, which writes new classes into db. It then snapshots again with the same grade list and
 * filter. The two snapshots pair up by position and are compared by student id. Results are
 * grouped by ascending grade id and, within a grade, by ascending student id.
 */
#include "division/Replay.h"

#include <QMap>
#include <algorithm>

#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kNoClass = QStringLiteral("未分班");

// One student's name and class id as read from stu; banId 0 doubles as "not found" when
// QMap::value returns a default.
struct Placed {
    QString name;
    int banId = 0;
};

// In-school students of the grades, grade by grade in id order, by id.
std::vector<std::pair<int, QMap<int, Placed>>> classesOf(const WorkingSet& ws, Database& db,
                                                         std::vector<int> grades) {
    // Sorting and removing duplicates makes both snapshots list grades in the same order even when
    // the caller repeats or shuffles them.
    std::sort(grades.begin(), grades.end());
    grades.erase(std::unique(grades.begin(), grades.end()), grades.end());
    std::vector<std::pair<int, QMap<int, Placed>>> out;
    for (const int j : grades) {
        // Ids out of range and unnamed grades are skipped, so the output can be shorter than the
        // grade list.
        if (j <= 0 || j > ws.jiMax || ws.jiName[static_cast<size_t>(j)].isEmpty()) continue;
        QMap<int, Placed> students;
        for (Query q = db.query(QStringLiteral("select stuId, 姓名, banId from stu where 年级=? and "
                                               "((state = 0) or (state is null)) order by stuId"),
                                {ws.jiName[static_cast<size_t>(j)]});
             q.next();)
            students.insert(q.intValue(0), {q.text(1), q.intValue(2)});
        out.emplace_back(j, students);
    }
    return out;
}
}  // namespace

std::vector<ClassChange> replayAndCompare(WorkingSet& ws, Database& db, const std::vector<int>& grades,
                                          RandomSource& random, const RunOptions& options,
                                          RunResult* result) {
    const auto before = classesOf(ws, db, grades);
    const RunResult run = runDivision(ws, db, grades, random, nullptr, {}, options);
    // The run result is copied out only when the caller passes somewhere to put it.
    if (result) *result = run;
    const auto after = classesOf(ws, db, grades);
    auto className = [&](int b) {
        // Ids outside 1..banMax read as the no-class text; a class id in range is shown by its
        // stored name even when that name is empty.
        return b > 0 && b <= ws.banMax ? ws.banName[static_cast<size_t>(b)] : kNoClass;
    };
    std::vector<ClassChange> changes;
    for (size_t g = 0; g < before.size() && g < after.size(); ++g) {
        const QString& grade = ws.jiName[static_cast<size_t>(before[g].first)];
        for (auto it = before[g].second.cbegin(); it != before[g].second.cend(); ++it) {
            // A student missing after the run gets a default Placed with banId 0, so they are
            // reported as moved to no class; students present only after the run are never listed.
            const int now = after[g].second.value(it.key()).banId;
            if (now != it->banId)
                changes.push_back({it.key(), it->name, grade, className(it->banId), className(now)});
        }
    }
    return changes;
}

}  // namespace qhfb
