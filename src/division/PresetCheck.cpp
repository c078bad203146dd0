/*
 * Checks one grade's classes in the task file against every preset in the working set and returns
 * one readable entry for each preset that is not kept. It reads the grade's in-school students
 * once. From that read it builds a class-per-student map that leaves out held-back students, and a
 * head count per class that includes them. It then walks pre-assignments, exclusions, together
 * groups, apart groups, same-name groups and class caps in that order. Each message starts with
 * the unmet head and the grade name, and every check except the head count skips students outside
 * the map.
 */
#include "division/PresetCheck.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

const QString kPreAssigned = QStringLiteral("预分班 %1 应在 %2，现在 %3");
const QString kExcluded = QStringLiteral("不分班至 %1 在 %2");
const QString kTogether = QStringLiteral("同班 %1 分在 %2");
const QString kApart = QStringLiteral("不同班 %1 同在 %2");
const QString kSameName = QStringLiteral("同名 %1 %2人同在 %3");
const QString kOverCap = QStringLiteral("人数上限 %1 有 %2 人，上限 %3 人");
const QString kNoClass = QStringLiteral("未分班");
const QString kNameSeparator = QStringLiteral("、");

}  // namespace

std::vector<UnmetPreset> unmetPresets(const WorkingSet& ws, Database& db, int jiId) {
    std::vector<UnmetPreset> out;
    // An id out of range or an unnamed grade yields an empty list, so jiName is never indexed past
    // its end.
    if (jiId <= 0 || jiId > ws.jiMax || ws.jiName[jiId].isEmpty()) return out;
    const QString head = kUnmetHead + QLatin1Char(' ') + ws.jiName[jiId] + QStringLiteral(": ");
    auto add = [&](UnmetPreset::Kind kind, const QString& what) { out.push_back({kind, jiId, head + what}); };

    // The class of every in-school student of the grade that takes part (not held back).
    const std::unordered_set<int> heldBack(ws.nopaiStu.begin(), ws.nopaiStu.end());
    // classOf doubles as the set of students that take part: a held-back student or one of another
    // grade has no entry, which is exactly what takesPart tests.
    std::unordered_map<int, int> classOf;
    std::map<int, int> headCount;  // by class id
    for (Query q = db.query(QStringLiteral("select stuId, banId from stu where 年级=? and ((state = 0) or "
                                           "(state is null))"),
                            {ws.jiName[jiId]});
         q.next();) {
        const int s = q.intValue(0), c = q.intValue(1);
        // Held-back students still count towards their class's head count; a class id of 0 or less
        // (unassigned) is not counted.
        if (c > 0) ++headCount[c];
        if (!heldBack.count(s)) classOf[s] = c;
    }
    auto takesPart = [&](int s) { return classOf.count(s) > 0; };
    auto className = [&](int c) {
        // Ids outside 1..banMax and unnamed classes print as the no-class text, so a student in
        // class 0 reads as unplaced.
        return c > 0 && c <= ws.banMax && !ws.banName[c].isEmpty() ? ws.banName[c] : kNoClass;
    };
    auto names = [&](const std::vector<int>& students) {
        QStringList list;
        for (const int s : students) list << ws.stuName[s];
        return list.join(kNameSeparator);
    };

    for (size_t k = 0; k < ws.yufenStu.size(); ++k) {
        const int s = ws.yufenStu[k], t = ws.yufenBan[k];
        // classOf[s] is only read after takesPart(s) holds, so operator[] never inserts a new
        // entry here.
        if (takesPart(s) && classOf[s] != t)
            add(UnmetPreset::Kind::PreAssigned,
                kPreAssigned.arg(ws.stuName[s], className(t), className(classOf[s])));
    }
    for (size_t k = 0; k < ws.bufenStu.size(); ++k) {
        const int s = ws.bufenStu[k], x = ws.bufenBan[k];
        if (takesPart(s) && classOf[s] == x)
            add(UnmetPreset::Kind::Excluded, kExcluded.arg(ws.stuName[s], className(x)));
    }

    // Members of a group that take part, by class (classes in id order, members in group order).
    auto byClass = [&](const IntGrid& grid, int row, int size) {
        // Slots 1..size of the row are read; empty slots (0, in groups shorter than the widest)
        // and members that take no part are skipped, and std::map keeps classes in ascending id.
        std::map<int, std::vector<int>> classes;
        for (int k = 1; k <= size; ++k) {
            const int m = grid[row][k];
            if (m > 0 && takesPart(m)) classes[classOf[m]].push_back(m);
        }
        return classes;
    };
    for (int z = 1; z <= ws.zMax; ++z) {
        const auto classes = byClass(ws.tongStu, z, ws.zSize);
        // A together group is unmet once its members sit in two or more classes, e.g. A and B in
        // class 2 and C in class 5 give one entry naming A、B、C and both classes.
        if (classes.size() < 2) continue;
        std::vector<int> members;
        QStringList where;
        for (const auto& [c, ms] : classes) {
            members.insert(members.end(), ms.begin(), ms.end());
            where << className(c);
        }
        add(UnmetPreset::Kind::Together, kTogether.arg(names(members), where.join(kNameSeparator)));
    }
    // Each class holding two or more members of one apart group gives its own entry, so a group
    // with pairs in two classes reports twice.
    for (int z = 1; z <= ws.zMax; ++z)
        for (const auto& [c, ms] : byClass(ws.butongStu, z, ws.zSize))
            if (ms.size() > 1) add(UnmetPreset::Kind::Apart, kApart.arg(names(ms), className(c)));
    // The entry names the group's first member, since all members share that name, followed by the
    // count in that class.
    for (int g = 1; g <= ws.sameNameCount; ++g)
        for (const auto& [c, ms] : byClass(ws.sameNameStu, g, ws.sameNameSize))
            if (ms.size() > 1)
                add(UnmetPreset::Kind::SameName,
                    kSameName.arg(ws.stuName[ms.front()]).arg(ms.size()).arg(className(c)));

    // Only classes listed under this grade are checked; a cap of 0 or less means no cap, and e.g.
    // cap 40 with 42 students reports 42 and 40.
    for (int k = 1; k <= ws.jiBanNum[jiId]; ++k) {
        const int c = ws.jiBan[jiId][k];
        const int cap = ws.banStuNum[c];
        const auto n = headCount.find(c);
        if (cap > 0 && n != headCount.end() && n->second > cap)
            add(UnmetPreset::Kind::OverCap, kOverCap.arg(className(c)).arg(n->second).arg(cap));
    }
    return out;
}

}  // namespace qhfb
