/*
 * Loads the task file into the working set's arrays, which are indexed by database id with cell 0
 * unused. loadBanData reads grades and classes, loadStuData reads items, students and per-grade
 * score lines, and loadStuTeshu reads presets, groups and same-name groups. loadAll runs them in
 * that order, which the code depends on. loadStuData sizes its score grids by jiMax and queries by
 * jiName, and loadStuTeshu sizes by stuMax and reads student names, grades and states. Each loader
 * first resets its arrays to a small empty state, so a missing table leaves no data from an
 * earlier load.
 */
#include "division/WorkingSet.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kInSchool = QStringLiteral("((state = 0) or (state is null))");

template <class T>
void resetVec(std::vector<T>& v, int size) {
    // Negative sizes clamp to zero, and every cell is value-initialised (0 or an empty string).
    v.assign(static_cast<size_t>(std::max(size, 0)), T{});
}

// Exact integer ceiling of a / b for a >= 0, b > 0.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }
}  // namespace

void WorkingSet::loadBanData(Database& db) {
    // The reset comes before the early return, so a file without classes gives jiMax = banMax = 0
    // and one-cell arrays.
    jiMax = banMax = 0;
    jiName.assign(1, QString());
    banName.assign(1, QString());
    banStuNum.assign(1, 0);
    banJi.assign(1, 0);
    banXu.assign(1, 0);
    jiBanNum.assign(1, 0);
    jiBan.reset(1, 1);
    // With no ban table or no ban rows, grades are not read either and jiName keeps only cell 0.
    if (!db.hasTable(QStringLiteral("ban")) ||
        !db.scalar(QStringLiteral("select 1 from ban limit 1")).isValid())
        return;

    // Arrays are sized by the largest id, not the row count, so ids index directly and unused ids
    // keep empty cells.
    jiMax = db.maxId(QStringLiteral("ji"), QStringLiteral("jiid"));
    resetVec(jiName, jiMax + 1);
    for (Query q = db.query(QStringLiteral("select jiid, jiName from ji")); q.next();) {
        const int id = q.intValue(0);
        if (id > 0 && id <= jiMax) jiName[id] = q.text(1);
    }

    banMax = db.maxId(QStringLiteral("ban"), QStringLiteral("banid"));
    resetVec(banName, banMax + 1);
    resetVec(banStuNum, banMax + 1);
    resetVec(banJi, banMax + 1);
    resetVec(banXu, banMax + 1);
    jiBan.reset(jiMax + 1, banMax + 1);
    // counter[j] numbers grade j's classes from 1 in ascending banid: banids 4 and 7 of grade 1
    // give jiBan[1][1] = 4, jiBan[1][2] = 7 and banXu[7] = 2.
    std::vector<int> counter(static_cast<size_t>(jiMax) + 1, 0);
    for (Query q = db.query(QStringLiteral("select banid, jiid, banName, stuNum from ban order by banid"));
         q.next();) {
        const int b = q.intValue(0);
        const int j = q.intValue(1);
        if (b <= 0 || b > banMax) continue;
        banName[b] = q.text(2);
        banStuNum[b] = q.intValue(3);
        if (j <= 0 || j > jiMax) continue;  // a class of no grade is in no grade's list
        banJi[b] = j;
        const int k = ++counter[j];
        jiBan[j][k] = b;
        banXu[b] = k;
    }
    // jiBanNum comes from a separate count grouped by jiid rather than from counter.
    resetVec(jiBanNum, jiMax + 1);
    for (Query q = db.query(QStringLiteral("select jiid,count(banid) from ban group by jiid")); q.next();) {
        const int j = q.intValue(0);
        if (j > 0 && j <= jiMax) jiBanNum[j] = q.intValue(1);
    }
}

void WorkingSet::loadStuData(Database& db) {
    stuMax = fCount = 0;
    fName.clear();
    fUse.clear();
    fMode.clear();
    fXu.assign(1, 0);
    stuName.assign(1, QString());
    stuJi.assign(1, 0);
    stuState.assign(1, 0);
    stuExists.assign(1, 0);
    // The score-line grids get one column per grade here so they can still be indexed when there
    // is no stu table.
    lineTop10.reset(jiMax + 1, 1);
    lineTop20.reset(jiMax + 1, 1);
    lineBottom10.reset(jiMax + 1, 1);
    if (!db.hasTable(QStringLiteral("stu"))) return;

    stuMax = db.maxId(QStringLiteral("stu"), QStringLiteral("stuId"));

    // Items in priority order; ties of R keep Fid order so that the order is the same everywhere.
    const int maxFid = db.maxId(QStringLiteral("F"), QStringLiteral("Fid"));
    // fXu maps an Fid to its 0-based position in priority order.
    resetVec(fXu, maxFid + 1);
    for (Query q = db.query(QStringLiteral("select Fid, FName, FMode, R from F order by R, Fid"));
         q.next();) {
        const int i = fCount++;
        const int fid = q.intValue(0);
        fName.push_back(q.text(1));
        fMode.push_back(q.intValue(2));
        // An R of exactly 9999 gives kUseNone; any other R makes the item's use equal its FMode.
        fUse.push_back(q.intValue(3) == 9999 ? kUseNone : q.intValue(2));
        if (fid > 0 && fid <= maxFid) fXu[fid] = i;
    }
    // The last cell stays empty, so loops up to fCount see an unnamed position.
    fName.emplace_back();
    // The trailing mode and use zeros keep fName, fMode and fUse at fCount + 1 entries each.
    fMode.push_back(0);
    fUse.push_back(0);

    resetVec(stuName, stuMax + 1);
    resetVec(stuJi, stuMax + 1);
    resetVec(stuState, stuMax + 1);
    resetVec(stuExists, stuMax + 1);
    for (Query q = db.query(QStringLiteral("select stuId, 姓名, ji.jiid, state from stu left join ji on "
                                           "stu.年级=ji.jiName order by stuId"));
         q.next();) {
        const int s = q.intValue(0);
        // Ids outside 1..stuMax are skipped, and stuExists marks which ids have a row at all.
        if (s <= 0 || s > stuMax) continue;
        stuExists[s] = 1;
        stuName[s] = q.text(1);
        stuJi[s] = q.intValue(2);
        stuState[s] = q.intValue(3);
    }

    lineTop10.reset(jiMax + 1, fCount + 1);
    lineTop20.reset(jiMax + 1, fCount + 1);
    lineBottom10.reset(jiMax + 1, fCount + 1);
    for (int j = 1; j <= jiMax; ++j) {
        // Positions 0 and 1 and the trailing empty cell never get score lines; only score items
        // with a name do.
        for (int i = 2; i <= fCount - 1; ++i) {
            if (fUse[i] != kUseScore || fName[i].isEmpty()) continue;
            // Scores descending; empty (or non-numeric) scores read as 0 and sort after every real one.
            std::vector<int> real;
            int empty = 0;
            for (Query q = db.query(QStringLiteral("select %1, typeof(%1) from stu where 年级=? and ")
                                            .arg(quoteId(fName[i])) +
                                        kInSchool,
                                    {jiName[j]});
                 q.next();) {
                const QString t = q.text(1);
                if (t == QLatin1String("integer") || t == QLatin1String("real"))
                    real.push_back(q.intValue(0));
                else
                    ++empty;
            }
            std::sort(real.begin(), real.end(), std::greater<int>());
            // E.g. 45 students with 40 numeric scores: the top-10% line is the 5th highest score,
            // the top-20% line the 9th, and the bottom-10% rank ceilDiv(405, 10) = 41 falls among
            // the empty scores and gives 0.
            const int n = static_cast<int>(real.size()) + empty;
            // A grade with no in-school students keeps its lines at 0.
            if (n == 0) continue;
            auto rankValue = [&](int rank) {
                return rank <= static_cast<int>(real.size()) ? real[rank - 1] : 0;
            };
            lineTop10[j][i] = rankValue(ceilDiv(n, 10));
            lineTop20[j][i] = rankValue(ceilDiv(n, 5));
            lineBottom10[j][i] = rankValue(ceilDiv(9 * n, 10));
        }
    }
}

void WorkingSet::loadStuTeshu(Database& db) {
    resetVec(stuTeshu, stuMax + 1);
    resetVec(stuBufen, stuMax + 1);
    resetVec(stuSameName, stuMax + 1);
    yufenStu.clear();
    yufenBan.clear();
    bufenStu.clear();
    bufenBan.clear();
    nopaiStu.clear();
    zMax = zSize = 0;
    tongStu.reset(1, 1);
    butongStu.reset(1, 1);
    sameNameCount = sameNameSize = 0;
    sameNameStu.reset(1, 1);
    if (!db.hasTable(QStringLiteral("stu"))) return;

    // Only in-school students get pre-assignments, and ordering by stuId then rowid keeps the
    // parallel yufen vectors in a fixed order.
    for (Query q = db.query(
             QStringLiteral("select teshu.stuId,yufen from teshu,stu where teshu.stuId=stu.stuId and "
                            "yufen>0 and ") +
             kInSchool + QStringLiteral(" order by teshu.stuId, teshu.rowid"));
         q.next();) {
        const int s = q.intValue(0);
        if (!isStudent(s)) continue;
        yufenStu.push_back(s);
        yufenBan.push_back(q.intValue(1));
        // Later loops overwrite stuTeshu, so a student's final mark follows the last rule that
        // applies: moved by hand, then group, then held back, then excluded, then pre-assigned.
        stuTeshu[s] = kMarkAssignedOrHeld;
    }
    // Unlike pre-assignments, exclusions and holds are not filtered by state.
    for (Query q =
             db.query(QStringLiteral("select stuId,bufen from teshu where bufen>0 order by stuId, rowid"));
         q.next();) {
        const int s = q.intValue(0);
        if (!isStudent(s)) continue;
        bufenStu.push_back(s);
        bufenBan.push_back(q.intValue(1));
        stuTeshu[s] = kMarkExcluded;
        // stuBufen keeps one class per student, the last row in rowid order, while bufenStu and
        // bufenBan keep every row.
        stuBufen[s] = q.intValue(1);
    }
    for (Query q =
             db.query(QStringLiteral("select stuId,nopai from teshu where nopai>0 order by stuId, rowid"));
         q.next();) {
        const int s = q.intValue(0);
        if (!isStudent(s)) continue;
        nopaiStu.push_back(s);
        stuTeshu[s] = kMarkAssignedOrHeld;
    }

    // Groups: rows naming a missing student are dropped before members are numbered.
    struct Row {
        int z, tong, butong;
    };
    std::vector<Row> rows;
    for (Query q = db.query(QStringLiteral("select z, tong, butong from tong order by z, id")); q.next();) {
        const Row r{q.intValue(0), q.intValue(1), q.intValue(2)};
        // A row names its member in tong or butong; tong wins when both are non-zero.
        const int member = r.tong != 0 ? r.tong : r.butong;
        if (!isStudent(member) || r.z <= 0) continue;
        rows.push_back(r);
    }
    // zMax and zSize are taken from every tong row, including dropped ones, so the grids can be
    // larger than the kept rows need.
    zMax = db.maxId(QStringLiteral("tong"), QStringLiteral("z"));
    zSize =
        db.scalarInt(QStringLiteral("select count(z) from tong group by z order by count(z) desc limit 1"));
    tongStu.reset(zMax + 1, zSize + 1);
    butongStu.reset(zMax + 1, zSize + 1);
    // Rows arrive sorted by z, so k restarts at 1 for each group; e.g. two kept rows of group 2
    // fill slots [2][1] and [2][2].
    int lastZ = -1, k = 0;
    for (const Row& r : rows) {
        if (r.z != lastZ) {
            lastZ = r.z;
            k = 0;
        }
        ++k;
        // Both grids get the same slot, so one grid holds 0 in that slot whenever the row names
        // only one kind of member.
        tongStu[r.z][k] = r.tong;
        butongStu[r.z][k] = r.butong;
        stuTeshu[r.tong != 0 ? r.tong : r.butong] = kMarkGroup;
    }

    // Same-name groups: in-school students of one grade with exactly the same name, numbered in the
    // order of their first member.
    struct KeyHash {
        size_t operator()(const std::pair<int, QString>& k) const {
            // Mixes the name hash with the grade id so that equal names in different grades land
            // in different buckets.
            return qHash(k.second) ^ (size_t(k.first) * 31);
        }
    };
    std::unordered_map<std::pair<int, QString>, int, KeyHash> memberCount, groupOf;
    // The first pass only counts, so that the second pass knows which (grade, name) keys have two
    // or more members.
    for (int s = 1; s <= stuMax; ++s)
        if (stuExists[s] && stuState[s] == 0) ++memberCount[{stuJi[s], stuName[s]}];
    std::vector<int> groupSize(1, 0);
    for (int s = 1; s <= stuMax; ++s) {
        if (!stuExists[s] || stuState[s] != 0) continue;
        const std::pair<int, QString> key{stuJi[s], stuName[s]};
        if (memberCount[key] < 2) continue;
        // try_emplace hands out a new group number only for a new key, so groups are numbered by
        // their lowest student id: same-name ids 3 and 9 form group 1 before ids 5 and 6 form
        // group 2.
        auto [it, fresh] = groupOf.try_emplace(key, sameNameCount + 1);
        if (fresh) {
            ++sameNameCount;
            groupSize.push_back(0);
        }
        stuSameName[s] = it->second;
        // sameNameSize ends as the size of the largest group, which sets the width of sameNameStu.
        sameNameSize = std::max(sameNameSize, ++groupSize[it->second]);
    }
    sameNameStu.reset(sameNameCount + 1, sameNameSize + 1);
    std::vector<int> filled(static_cast<size_t>(sameNameCount) + 1, 0);
    for (int s = 1; s <= stuMax; ++s)
        if (stuSameName[s]) sameNameStu[stuSameName[s]][++filled[stuSameName[s]]] = s;

    // A hand-moved student gets this mark over any earlier one, whatever their state.
    for (Query q = db.query(QStringLiteral("select stuId from teshu where changed > 0")); q.next();) {
        const int s = q.intValue(0);
        if (isStudent(s)) stuTeshu[s] = kMarkMovedByHand;
    }
}

void WorkingSet::loadAll(Database& db) {
    loadBanData(db);
    loadStuData(db);
    loadStuTeshu(db);
}

}  // namespace qhfb
