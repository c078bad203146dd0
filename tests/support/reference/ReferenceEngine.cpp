/*
 * Divides one grade's students among its classes and measures balance, with all state held in
 * public vectors that the stages rebuild and update. fenbanJi reads the students in sorted order
 * and deals them to the classes in a zigzag. It then reloads the tallies through getStuVar,
 * getCount and getJiSum, applies pre-assignments, groups and exclusions through fenBanStu, evens
 * out the score layers with getGP_line swaps, and finally repeats the swap at the head of getGP's
 * list while its cost keeps falling. Every candidate builder fills gpCost, gpOrder, gpStu1 and
 * gpStu2 and ends in finishList. chnStuBan changes memory only; classes are written back to the
 * database at the end.
 */
#include "support/reference/ReferenceEngine.h"

#include <cmath>

#include "division/BalanceState.h"
#include "division/RandomSource.h"
#include "taskstore/Database.h"

namespace qhfb::test {

namespace {
// std::nearbyint follows the current floating-point rounding mode, which is ties-to-even by
// default, so 2.5 gives 2 and 3.5 gives 4.
std::int64_t Round(double x) { return static_cast<std::int64_t>(std::nearbyint(x)); }
std::int64_t Abs(std::int64_t x) { return x < 0 ? -x : x; }
// Ceiling division for positive b, e.g. Ceil(7, 3) = 3.
int Ceil(int a, int b) { return (a + b - 1) / b; }
using Grid2 = std::vector<std::vector<int>>;
// An r by c table of zeros; rows and columns are used from index 1, and slot 0 stays spare.
Grid2 grid(int r, int c) {
    return Grid2(static_cast<size_t>(r), std::vector<int>(static_cast<size_t>(c), 0));
}
}  // namespace

ReferenceEngine::ReferenceEngine(const WorkingSet& ws, Database& db, RandomSource& random)
    : ws_(ws), db_(db), random_(random) {}

// Yields ",item2,item3,..." for the named items 2..fCount-1. Readers take these from column 2
// onward, after stuId and banId, and must skip unnamed items in the same way to stay aligned.
QString ReferenceEngine::itemColumns() const {
    QString cols;
    for (int f = 2; f <= ws_.fCount - 1; ++f)
        if (!ws_.fName[f].isEmpty()) cols += QLatin1Char(',') + quoteId(ws_.fName[f]);
    return cols;
}

// Rebuilds per-student classes and values and the layer counts from the active, placed students of
// grade j. A score item keeps its raw value and counts top10/top20 (value at or above the line)
// and bottom10 (at or below) per class and for the grade. A text item maps each distinct text to a
// 1-based index in order of first appearance: "a", "b", "a" gives 1, 2, 1. valueMax is the largest
// index over all text items.
void ReferenceEngine::getStuVar(int j) {
    const int S = ws_.stuMax, F = ws_.fCount, BM = ws_.banMax;
    stuBan.assign(S + 1, 0);
    stuVal = grid(S + 1, F + 1);
    banTop10 = grid(BM + 1, F + 1);
    banTop20 = grid(BM + 1, F + 1);
    banBottom10 = grid(BM + 1, F + 1);
    jiTop10.assign(F + 1, 0);
    jiTop20.assign(F + 1, 0);
    jiBottom10.assign(F + 1, 0);
    // For each item, index-to-text table searched linearly; slot 0 is unused, so indexes start at
    // 1.
    std::vector<std::vector<QString>> list(F + 1, std::vector<QString>(S + 2));
    valueMax = 0;
    Query q = db_.query(
        QStringLiteral("select stuId,banId") + itemColumns() +
            QStringLiteral(" from stu where (年级=?) and (banId>0) and ((state=0) or (state is NULL)) "
                           "order by stuId"),
        {ws_.jiName[j]});
    while (q.next()) {
        const int s = q.intValue(0), c = q.intValue(1);
        // Rows outside the sized tables are ignored, as are students with banId 0 (e.g. those
        // cleared for nopai).
        if (s <= 0 || s > S || c <= 0 || c > BM) continue;
        stuBan[s] = c;
        int col = 2;
        for (int f = 2; f <= F - 1; ++f) {
            if (ws_.fName[f].isEmpty()) continue;
            if (ws_.fUse[f] == 2) {
                const int v = q.intValue(col);
                stuVal[s][f] = v;
                // A value can count in both top layers at once, since top10 and top20 are tested
                // separately.
                if (v >= ws_.lineTop10[j][f]) banTop10[c][f]++, jiTop10[f]++;
                if (v >= ws_.lineTop20[j][f]) banTop20[c][f]++, jiTop20[f]++;
                if (v <= ws_.lineBottom10[j][f]) banBottom10[c][f]++, jiBottom10[f]++;
            } else if (ws_.fUse[f] == 1 || ws_.fUse[f] == 3) {
                const QString text = q.text(col);
                int idx = 1;
                for (;; ++idx) {
                    if (list[f][idx] == text) break;
                    if (list[f][idx].isEmpty()) {
                        list[f][idx] = text;
                        break;
                    }
                }
                stuVal[s][f] = idx;
                if (idx > valueMax) valueMax = idx;
            }
            // col advances for every named item, including items of other uses, so it keeps
            // matching itemColumns.
            ++col;
        }
    }
}

// Builds per-class sums and counts with two grouped queries. Query a gives count_stu into
// banSum[c][1] and sum() of each score item. Query b gives count() of each score item, which skips
// NULLs. A text item's count is the class head count. Grade counts accumulate under the class's
// grade banJi[c]. Then value histograms per class and grade are counted from stuBan and stuVal, so
// getStuVar must have run for the same grade first.
void ReferenceEngine::getCount(int j) {
    const int F = ws_.fCount, BM = ws_.banMax;
    QString a = QStringLiteral("select banId,count(stuId) as count_stu"), b = a;
    std::vector<int> scores;
    for (int f = 2; f <= F - 1; ++f) {
        if (ws_.fName[f].isEmpty() || ws_.fUse[f] != 2) continue;
        a += QStringLiteral(",sum(%1)").arg(quoteId(ws_.fName[f]));
        b += QStringLiteral(",count(%1)").arg(quoteId(ws_.fName[f]));
        scores.push_back(f);
    }
    const QString tail = QStringLiteral(
        " from stu where (年级=?) and (banId>0) and ((state=0) or (state is NULL)) group by banId");
    banSum = grid(BM + 1, F + 1);
    banCnt = grid(BM + 1, F + 1);
    jiCnt = grid(ws_.jiMax + 1, F + 1);
    // The sum of scores[k] is at result column k+2, after banId and count_stu.
    for (Query q = db_.query(a + tail, {ws_.jiName[j]}); q.next();) {
        const int c = q.intValue(0);
        if (c <= 0 || c > BM) continue;
        banSum[c][1] = q.intValue(1);
        for (size_t k = 0; k < scores.size(); ++k) banSum[c][scores[k]] = q.intValue(static_cast<int>(k) + 2);
    }
    for (Query q = db_.query(b + tail, {ws_.jiName[j]}); q.next();) {
        const int c = q.intValue(0);
        if (c <= 0 || c > BM) continue;
        for (size_t k = 0; k < scores.size(); ++k) {
            banCnt[c][scores[k]] = q.intValue(static_cast<int>(k) + 2);
            jiCnt[ws_.banJi[c]][scores[k]] += banCnt[c][scores[k]];
        }
        for (int f = 2; f <= F - 1; ++f) {
            if (ws_.fName[f].isEmpty() || (ws_.fUse[f] != 1 && ws_.fUse[f] != 3)) continue;
            banCnt[c][f] = q.intValue(1);
            jiCnt[ws_.banJi[c]][f] += banCnt[c][f];
        }
    }
    // Sized by the valueMax found in getStuVar; text indexes above it would fall outside these
    // tables.
    banValCnt.assign(BM + 1, grid(F + 1, valueMax + 1));
    jiValCnt.assign(ws_.jiMax + 1, grid(F + 1, valueMax + 1));
    for (int s = 1; s <= ws_.stuMax; ++s) {
        if (stuBan[s] == 0) continue;
        for (int f = 2; f <= F - 1; ++f) {
            if (ws_.fName[f].isEmpty() || (ws_.fUse[f] != 1 && ws_.fUse[f] != 3)) continue;
            banValCnt[stuBan[s]][f][stuVal[s][f]]++;
            jiValCnt[ws_.stuJi[s]][f][stuVal[s][f]]++;
        }
    }
}

// Adds up banSum over grade j's classes. jiSum[1] is therefore the grade's head count, which Stage
// 6 uses as its round limit.
void ReferenceEngine::getJiSum(int j) {
    jiSum.assign(ws_.fCount + 1, 0);
    for (int c = 1; c <= ws_.banMax; ++c)
        if (ws_.banJi[c] == j)
            for (int f = 1; f <= ws_.fCount; ++f) jiSum[f] += banSum[c][f];
}

// True when moving s1 from class a into s2's class b, with s2 going the other way, pushes a layer
// out of range. The condition is that s1 is in the layer and s2 is not, a drops below
// floor(total/B), and b rises above ceil(total/B). Example: jiTop10 = 7 and B = 3 give floor 2 and
// ceil 3, so banTop10[a] = 2 and banTop10[b] = 3 return true. The bottom10 test uses the floor as
// b's bound as well. A grade with no classes never counts.
bool ReferenceEngine::isOutLine(int s1, int s2, int f) const {
    const int a = stuBan[s1], b = stuBan[s2];
    const int j = ws_.banJi[a], B = ws_.jiBanNum[j];
    if (B == 0) return false;
    const int v1 = stuVal[s1][f], v2 = stuVal[s2][f];
    const int t10 = ws_.lineTop10[j][f], t20 = ws_.lineTop20[j][f], b10 = ws_.lineBottom10[j][f];
    if (v1 >= t10 && !(v2 >= t10) && banTop10[a][f] - 1 < jiTop10[f] / B &&
        banTop10[b][f] + 1 > Ceil(jiTop10[f], B))
        return true;
    if (v1 >= t20 && !(v2 >= t20) && banTop20[a][f] - 1 < jiTop20[f] / B &&
        banTop20[b][f] + 1 > Ceil(jiTop20[f], B))
        return true;
    if (v1 <= b10 && !(v2 <= b10) && banBottom10[a][f] - 1 < jiBottom10[f] / B &&
        banBottom10[b][f] + 1 > jiBottom10[f] / B)
        return true;
    return false;
}

// With no candidates it leaves one entry whose student ids are 0, so callers reading
// gpStu1[gpOrder[0]] get 0 as "nothing to do" without an emptiness check.
void ReferenceEngine::finishList() {
    if (gpCost.empty()) {
        gpCost = {0};
        gpOrder = {0};
        gpStu1 = {0};
        gpStu2 = {0};
        return;
    }
    quickSortCandidates(gpCost, gpOrder, 0, static_cast<int>(gpCost.size()) - 1);
}

// The cost of swapping s1 (class a) and s2 (class b), spread of all class averages and deviation
// of the text distributions after the swap; `unit` 1000 with the whole-grade weighting, else the
// layer weighting.
static std::int64_t pairCost(const ReferenceEngine& r, const WorkingSet& ws, int j, int s1, int s2,
                             bool grade) {
    // Both classes are taken from the current stuBan, so s1 and s2 must be in different classes of
    // grade j.
    const int a = r.stuBan[s1], b = r.stuBan[s2], B = ws.jiBanNum[j];
    std::int64_t cost = 0;
    for (int f = 2; f <= ws.fCount - 1; ++f) {
        if (ws.fName[f].isEmpty()) continue;
        // Earlier items weigh more: with fCount = 5, item 2 gets 1.3 and item 4 gets 1.1.
        const double wf = 1 + 0.1 * (ws.fCount - f);
        const int v1 = r.stuVal[s1][f], v2 = r.stuVal[s2][f];
        if (ws.fUse[f] == 2) {
            double largest = 0, smallest = 0;
            // Scans every class of the grade with the two values exchanged, tracking the highest
            // and lowest average; the first class seeds both.
            for (int k = 1; k <= B; ++k) {
                const int c = ws.jiBan[j][k];
                int sum = r.banSum[c][f];
                if (c == a) sum = sum - v1 + v2;
                if (c == b) sum = sum - v2 + v1;
                // A class with no values for the item counts as average 0.
                const double avg = r.banCnt[c][f] > 0 ? static_cast<double>(sum) / r.banCnt[c][f] : 0;
                if (k == 1) {
                    largest = smallest = avg;
                } else {
                    if (avg > largest) largest = avg;
                    if (avg < smallest) smallest = avg;
                }
            }
            // Example: averages 81.2 and 80.0 with wf 1.3 give |round(1.2*1000*1.3)| = 1560.
            std::int64_t term = Abs(Round((largest - smallest) * 1000 * wf));
            // The penalty for breaking a layer applies whichever student leaves it.
            if (r.isOutLine(s1, s2, f) || r.isOutLine(s2, s1, f)) term *= grade ? 100 : 10;
            cost += term;
        } else if (ws.fUse[f] == 1 || ws.fUse[f] == 3) {
            std::int64_t D = 0;
            for (int k = 1; k <= B; ++k) {
                const int c = ws.jiBan[j][k];
                // The value loop stops at the first index with no students in the grade.
                for (int v = 1; v <= r.valueMax && r.jiValCnt[j][f][v] != 0; ++v) {
                    int C = r.banValCnt[c][f][v];
                    if (c == a) C += (v == v2 ? 1 : 0) - (v == v1 ? 1 : 0);
                    if (c == b) C += (v == v1 ? 1 : 0) - (v == v2 ? 1 : 0);
                    // Expected count of value v in class c is the grade's share scaled to the
                    // class size. Example: 24 of 40 grade students have value 1 and class c has
                    // 10, so E = 6. If C is 7 after the exchange, the grade mode adds |6000 -
                    // 7000| = 1000 and the layer mode adds |6 - 7| = 1.
                    const double E =
                        static_cast<double>(static_cast<std::int64_t>(r.jiValCnt[j][f][v]) * r.banCnt[c][f]) /
                        r.jiCnt[j][f];
                    D += grade ? Abs(Round(E * 1000) - 1000 * static_cast<std::int64_t>(C))
                               : Abs(Round(E) - C);
                }
            }
            // In grade mode D is already in thousandths, so only the weight is applied; the layer
            // mode multiplies by 10.
            cost += grade ? Round(wf * static_cast<double>(D)) : Round(wf * static_cast<double>(D) * 10);
        }
    }
    return cost;
}

// Lists every pair of students in grade j who sit in different classes and are both unfixed, with
// the whole-grade weighting. The pair count grows with the square of the grade size.
void ReferenceEngine::getGP(int j) {
    gpCost.clear();
    gpOrder.clear();
    gpStu1.clear();
    gpStu2.clear();
    for (int s1 = 1; s1 <= ws_.stuMax; ++s1) {
        if (stuBan[s1] == 0 || ws_.banJi[stuBan[s1]] != j) continue;
        for (int s2 = s1 + 1; s2 <= ws_.stuMax; ++s2) {
            if (stuBan[s2] == 0 || ws_.banJi[stuBan[s2]] != j || stuBan[s1] == stuBan[s2]) continue;
            // stuFixed holds 0 or 1, so a nonzero sum means one of the two is fixed.
            if (stuFixed[s1] + stuFixed[s2] != 0) continue;
            gpOrder.push_back(static_cast<int>(gpCost.size()));
            gpCost.push_back(pairCost(*this, ws_, j, s1, s2, true));
            gpStu1.push_back(s1);
            gpStu2.push_back(s2);
        }
    }
    finishList();
}

// Lists swaps that take a layer member out of frmBan. topType 1 is top10, 2 is top20 and 3 is
// bottom10. The partner must come from another class of the same grade, be outside the layer, and
// sit in a class whose layer count is below ceil(total/B). Costs use the layer weighting.
void ReferenceEngine::getGP_line(int f, int topType, int frmBan) {
    gpCost.clear();
    gpOrder.clear();
    gpStu1.clear();
    gpStu2.clear();
    const int j = ws_.banJi[frmBan], B = ws_.jiBanNum[j];
    const int line = topType == 1   ? ws_.lineTop10[j][f]
                     : topType == 2 ? ws_.lineTop20[j][f]
                                    : ws_.lineBottom10[j][f];
    const auto& layer = topType == 1 ? banTop10 : topType == 2 ? banTop20 : banBottom10;
    const int gradeCount = topType == 1 ? jiTop10[f] : topType == 2 ? jiTop20[f] : jiBottom10[f];
    for (int s1 = 1; s1 <= ws_.stuMax; ++s1) {
        if (stuBan[s1] != frmBan) continue;
        if (topType <= 2 ? !(stuVal[s1][f] >= line) : !(stuVal[s1][f] <= line)) continue;
        for (int s2 = 1; s2 <= ws_.stuMax; ++s2) {
            if (stuBan[s2] == 0 || ws_.banJi[stuBan[s2]] != j || stuBan[s2] == frmBan) continue;
            if (stuFixed[s1] + stuFixed[s2] != 0) continue;
            // Example: total 7 and B = 3 give a bound of 3, so a class already holding 3 cannot
            // receive.
            if (!(layer[stuBan[s2]][f] < Ceil(gradeCount, B))) continue;
            // Outside the layer means strictly below a top line or strictly above the bottom line.
            if (topType <= 2 ? !(stuVal[s2][f] < line) : !(stuVal[s2][f] > line)) continue;
            gpOrder.push_back(static_cast<int>(gpCost.size()));
            gpCost.push_back(pairCost(*this, ws_, j, s1, s2, false));
            gpStu1.push_back(s1);
            gpStu2.push_back(s2);
        }
    }
    finishList();
}

// Candidates for placing student t from frmBan into toBan: each unfixed student s of toBan who
// would go back to frmBan. While inChnStu is set, students with a same-name mark are left out.
// Score cost compares only the two affected classes' averages. Text cost uses whole-unit deviation
// across the grade's classes, scaled by 1000. gpStu1 holds t and gpStu2 holds s.
void ReferenceEngine::getGP_sim(int t, int frmBan, int toBan) {
    gpCost.clear();
    gpOrder.clear();
    gpStu1.clear();
    gpStu2.clear();
    const int g = ws_.banJi[frmBan], B = ws_.jiBanNum[g];
    for (int s = 1; s <= ws_.stuMax; ++s) {
        if (stuBan[s] != toBan || stuFixed[s] != 0) continue;
        if (inChnStu && ws_.stuSameName[s] != 0) continue;
        std::int64_t cost = 0;
        for (int f = 2; f <= ws_.fCount - 1; ++f) {
            if (ws_.fName[f].isEmpty()) continue;
            const int vs = stuVal[s][f], vt = stuVal[t][f];
            if (ws_.fUse[f] == 2) {
                // fa is frmBan's average after s arrives and t leaves; ta is toBan's after the
                // reverse.
                const double fa = banCnt[frmBan][f] > 0
                                      ? static_cast<double>(banSum[frmBan][f] + vs - vt) / banCnt[frmBan][f]
                                      : 0;
                const double ta = banCnt[toBan][f] > 0
                                      ? static_cast<double>(banSum[toBan][f] - vs + vt) / banCnt[toBan][f]
                                      : 0;
                std::int64_t term = Abs(Round((fa - ta) * 1000 * w(f)));
                if (isOutLine(s, t, f) || isOutLine(t, s, f)) term *= 100;
                cost += term;
            } else if (ws_.fUse[f] == 1 || ws_.fUse[f] == 3) {
                std::int64_t D = 0;
                for (int k = 1; k <= B; ++k) {
                    const int c = ws_.jiBan[g][k];
                    for (int v = 1; v <= valueMax && jiValCnt[g][f][v] != 0; ++v) {
                        int C = banValCnt[c][f][v];
                        if (c == frmBan) C += (v == vs ? 1 : 0) - (v == vt ? 1 : 0);
                        if (c == toBan) C += (v == vt ? 1 : 0) - (v == vs ? 1 : 0);
                        const double E =
                            static_cast<double>(static_cast<std::int64_t>(jiValCnt[g][f][v]) * banCnt[c][f]) /
                            jiCnt[g][f];
                        D += Abs(Round(E) - C);
                    }
                }
                cost += Round(w(f) * static_cast<double>(D) * 1000);
            }
        }
        gpOrder.push_back(static_cast<int>(gpCost.size()));
        gpCost.push_back(cost);
        gpStu1.push_back(t);
        gpStu2.push_back(s);
    }
    finishList();
}

// Moves s between two classes in the tallies only; nothing is written to the database. Item counts
// move for each named item whose stored value is non-null and non-empty, reading the row again.
// Sums, layer counts and value histograms move by stuVal. A swap takes two calls, one in each
// direction, as Stage 5 and Stage 6 do.
void ReferenceEngine::chnStuBan(int s, int frmBan, int toBan) {
    stuBan[s] = toBan;
    Query q = db_.query(
        QStringLiteral("select stuId,banId") + itemColumns() + QStringLiteral(" from stu where stuId=?"),
        {s});
    if (q.next()) {
        int col = 2;
        for (int f = 2; f <= ws_.fCount - 1; ++f) {
            if (ws_.fName[f].isEmpty()) continue;
            if (!q.isNull(col) && !q.text(col).isEmpty()) {
                banCnt[frmBan][f]--;
                jiCnt[ws_.banJi[frmBan]][f]--;
                banCnt[toBan][f]++;
                jiCnt[ws_.banJi[toBan]][f]++;
            }
            ++col;
        }
    }
    // Layer lines are those of frmBan's grade; both classes are expected to be in it.
    const int jf = ws_.banJi[frmBan];
    for (int f = 2; f <= ws_.fCount - 1; ++f) {
        if (ws_.fName[f].isEmpty()) continue;
        const int v = stuVal[s][f];
        if (ws_.fUse[f] == 2) {
            banSum[frmBan][f] -= v;
            banSum[toBan][f] += v;
            if (v >= ws_.lineTop10[jf][f]) banTop10[frmBan][f]--, banTop10[toBan][f]++;
            if (v >= ws_.lineTop20[jf][f]) banTop20[frmBan][f]--, banTop20[toBan][f]++;
            if (v <= ws_.lineBottom10[jf][f]) banBottom10[frmBan][f]--, banBottom10[toBan][f]++;
        } else if (ws_.fUse[f] == 1 || ws_.fUse[f] == 3) {
            banValCnt[frmBan][f][v]--;
            banValCnt[toBan][f][v]++;
        }
    }
}

// Puts s1 into b2 and sends the candidate at the head of getGP_sim's list back to b1. The
// candidates must be gathered before either move changes the tallies. Only s1 becomes fixed; the
// partner can still move later. With the empty-list entry (p = 0), s1 moves alone and b2 ends one
// student larger.
void ReferenceEngine::fenBanStu(int s1, int b1, int b2) {
    getGP_sim(s1, b1, b2);
    const int p = gpStu2[gpOrder[0]];
    chnStuBan(s1, b1, b2);
    stuFixed[s1] = 1;
    if (p != 0) chnStuBan(p, b2, b1);
}

// Divides grade j in stages; returns false before changing any class when the grade has no
// students to deal or the caps cannot hold them all.
bool ReferenceEngine::fenbanJi(int j) {
    capsRefused = false;
    const int B = ws_.jiBanNum[j];
    const QString name = ws_.jiName[j];
    // Stage 0
    QString sort;
    // The sort key also includes items 0 and 1, unlike the tally loops, which start at item 2.
    for (int f = 0; f <= ws_.fCount - 1; ++f) {
        if (ws_.fName[f].isEmpty()) continue;
        if (ws_.fUse[f] == 1 || ws_.fUse[f] == 2 || ws_.fUse[f] == 3)
            sort += (sort.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("stu.") +
                    quoteId(ws_.fName[f]);
    }
    stuFixed.assign(ws_.stuMax + 1, 0);
    std::vector<int> banQuota(B + 1, 0);
    int capSum = 0, capCount = 0;
    for (int k = 1; k <= B; ++k) {
        // banQuota is indexed by position in the grade (1..B); a cap of 0 or less means uncapped.
        banQuota[k] = ws_.banStuNum[ws_.jiBan[j][k]] > 0 ? ws_.banStuNum[ws_.jiBan[j][k]] : 0;
        capSum += banQuota[k];
        if (banQuota[k] > 0) capCount++;
    }
    std::vector<int> xuOrder(B + 1, 0);
    if (B > 0) {
        const int r = random_.draw(B);
        // Rotates 1..B by the draw: with B = 4 and r = 3, xuOrder is 3, 4, 1, 2.
        for (int k = 1; k <= B; ++k) xuOrder[k] = ((r + k - 2) % B) + 1;
    }
    // Students marked nopai lose their class, so getStuVar, which reads only banId > 0, leaves
    // them out.
    db_.exec(
        QStringLiteral(
            "update stu set banId=0 where (年级=?) and stuId in (select stuId from teshu where nopai > 0)"),
        {name});
    QString sql = QStringLiteral(
        "select stu.stuId from stu left join teshu on stu.stuId=teshu.stuId where (年级=?) and ((state = 0) "
        "or (state "
        "is NULL)) and ((nopai is NULL) or (nopai = 0))");
    // stuId ends the sort key, so students with equal values still come in a fixed order.
    sql += QStringLiteral(" order by ") + (sort.isEmpty() ? QString() : sort + QStringLiteral(",")) +
           QStringLiteral("stu.stuId");
    std::vector<int> rows;
    for (Query q = db_.query(sql, {name}); q.next();) rows.push_back(q.intValue(0));
    const int N = static_cast<int>(rows.size());
    if (N == 0) return false;
    // Stage 1
    for (int k = 1; k <= B; ++k) {
        const int p = xuOrder[k];
        if (banQuota[p] == 0) {
            // Uncapped classes share what the caps leave, taken in xuOrder. Example: N = 100, B =
            // 4, one cap of 30: the first uncapped class gets 70/3 = 23, the next (100-53)/2 = 23,
            // and the last 24/1 = 24, for 100 in all.
            banQuota[p] = (N - capSum) / (B - capCount);
            capSum += banQuota[p];
            capCount++;
        }
    }
    // Only when every class is capped and the caps fall short; caps above N are accepted.
    if (capCount == B && capSum < N) {
        capsRefused = true;
        return false;
    }
    // Stage 2
    std::vector<int> xuRoom = banQuota;
    // zXu[z] is the position chosen for together group z; xuRoom is how much quota each position
    // has left for groups.
    std::vector<int> zXu(ws_.zMax + 1, 0);
    // Together groups z1 < z2 are tied when one apart group holds a member of each.
    auto tied = [&](int z1, int z2) {
        for (int a = 1; a <= ws_.zMax; ++a) {
            bool has1 = false, has2 = false;
            for (int k = 1; k <= ws_.zSize; ++k) {
                const int m = ws_.butongStu[a][k];
                if (m == 0) continue;
                for (int i = 1; i <= ws_.zSize; ++i) {
                    if (ws_.tongStu[z1][i] == m) has1 = true;
                    if (ws_.tongStu[z2][i] == m) has2 = true;
                }
            }
            if (has1 && has2) return true;
        }
        return false;
    };
    for (int z = 1; z <= ws_.zMax; ++z) {
        // A group belongs to the grade of its first member; empty groups are skipped.
        if (ws_.stuJi[ws_.tongStu[z][1]] != j || ws_.tongStu[z][1] == 0) continue;
        int n = 0;
        std::vector<int> bad;
        for (int k = 1; k <= ws_.zSize; ++k) {
            if (ws_.tongStu[z][k] == 0) break;
            n++;
            const int x = ws_.stuBufen[ws_.tongStu[z][k]];
            // banXu turns the class a member must avoid into its position, so these positions are
            // ruled out for the group.
            if (x > 0) bad.push_back(ws_.banXu[x]);
        }
        if (n < 1) continue;
        std::vector<int> avoid;
        for (int e = 1; e < z; ++e)
            if (zXu[e] > 0 && tied(e, z)) avoid.push_back(zXu[e]);
        const int start = random_.draw(B);
        // First passing over the classes of tied groups as well, then, if nothing is found, without.
        for (int pass = 0; pass < 2 && zXu[z] == 0; ++pass) {
            int p = start;
            for (int step = 0; step < B; ++step) {
                const bool avoided = pass == 0 && std::find(avoid.begin(), avoid.end(), p) != avoid.end();
                if (xuRoom[p] >= n && std::find(bad.begin(), bad.end(), p) == bad.end() && !avoided) {
                    zXu[z] = p;
                    xuRoom[p] -= n;
                    break;
                }
                // Steps round the positions, wrapping from B back to 1.
                p = p % B + 1;
            }
        }
    }
    // Stage 3
    std::vector<int> banPlaced(B + 1, 0);
    // Deals students in sorted order in a zigzag that bounces at the ends. With B = 3, d runs 1,
    // 2, 3, 3, 2, 1, 1, 2, so similar students spread across classes. The first student takes the
    // randomly drawn position directly.
    int d = random_.draw(B), dir = 1;
    for (int e = 0; e < N; ++e) {
        if (e > 0) {
            int tries = 0;
            bool ok = false;
            do {
                d += dir;
                if (d > B) {
                    d = B;
                    dir = -1;
                } else if (d == 0) {
                    d = 1;
                    dir = 1;
                }
                const int c = xuOrder[d];
                // A position is accepted if its quota share of N is not below its share of
                // placements so far, and it still has room.
                ok =
                    static_cast<double>(banQuota[c]) / N >= static_cast<double>(banPlaced[c]) / (B + e - 1) &&
                    banPlaced[c] < banQuota[c];
            } while (!ok && ++tries < 2 * B + 2);
            // If the share test found nothing in 2B+2 steps, any position with room is taken.
            for (tries = 0; !ok && tries < 2 * B + 2; ++tries) {
                d += dir;
                if (d > B) {
                    d = B;
                    dir = -1;
                } else if (d == 0) {
                    d = 1;
                    dir = 1;
                }
                ok = banPlaced[xuOrder[d]] < banQuota[xuOrder[d]];
            }
        }
        const int c = xuOrder[d];
        banPlaced[c]++;
        db_.exec(QStringLiteral("update stu set orderId=?, banId=? where stuId=?"),
                 {e + 1, ws_.jiBan[j][c], rows[e]});
    }
    // Reloads tallies from the rows just written: getCount needs getStuVar's classes and valueMax,
    // and getJiSum needs getCount's sums.
    getStuVar(j);
    getCount(j);
    getJiSum(j);
    // Stage 4.1
    for (size_t k = 0; k < ws_.yufenStu.size(); ++k) {
        const int s = ws_.yufenStu[k], t = ws_.yufenBan[k];
        // Pre-assignments to a class outside this grade, to students on the nopai list or to
        // unplaced students are ignored.
        if (t <= 0 || t > ws_.banMax || ws_.banJi[t] != j) continue;
        if (std::find(ws_.nopaiStu.begin(), ws_.nopaiStu.end(), s) != ws_.nopaiStu.end()) continue;
        if (stuBan[s] == 0 || ws_.banJi[stuBan[s]] != j) continue;
        if (stuBan[s] == t)
            stuFixed[s] = 1;
        else
            fenBanStu(s, stuBan[s], t);
    }
    // Stage 4.2
    for (int z = 1; z <= ws_.zMax; ++z) {
        for (int k = 1; k <= ws_.zSize; ++k) {
            const int m = ws_.tongStu[z][k];
            if (m == 0) continue;
            if (stuFixed[m] > 0) {
                // The group follows the class of its first fixed member, replacing the position
                // chosen in Stage 2.
                if (stuBan[m] > 0) zXu[z] = ws_.banXu[stuBan[m]];
                break;
            }
        }
        if (zXu[z] == 0) continue;
        const int t = ws_.jiBan[j][zXu[z]];
        for (int k = 1; k <= ws_.zSize; ++k) {
            const int m = ws_.tongStu[z][k];
            // Fixed members stay; the walk stops at the first unplaced member, and a member is not
            // moved into the class stored as its stuBufen.
            if (m == 0 || stuFixed[m] > 0) continue;
            if (stuBan[m] == 0) break;
            if (stuBan[m] == t)
                stuFixed[m] = 1;
            else if (ws_.stuBufen[m] != t)
                fenBanStu(m, stuBan[m], t);
        }
    }
    // Stage 4.3
    for (size_t k = 0; k < ws_.bufenStu.size(); ++k) {
        const int x = ws_.bufenBan[k], s = ws_.bufenStu[k];
        if (x > ws_.banMax || ws_.banJi[x] != j) continue;
        // A student already in the excluded class goes to the next class in xuOrder, starting from
        // a random position, that is not x; otherwise they stay and are fixed.
        if (stuBan[s] == x) {
            int o = random_.draw(B);
            for (int step = 0; step < B; ++step) {
                if (ws_.jiBan[j][xuOrder[o]] != x) {
                    fenBanStu(s, x, ws_.jiBan[j][xuOrder[o]]);
                    break;
                }
                o = o % B + 1;
            }
        } else {
            stuFixed[s] = 1;
        }
    }
    // Stage 4.4 and 4.5
    auto spread = [&](const IntGrid& members, int groups, int size) {
        for (int z = 1; z <= groups; ++z) {
            int o = random_.draw(B);
            // Classes holding a fixed member, and then those the walk sends a member to.
            std::vector<int> taken;
            for (int k = 1; k <= size; ++k) {
                const int m = members[z][k];
                if (m > 0 && stuBan[m] != 0 && ws_.banJi[stuBan[m]] == j && stuFixed[m] != 0)
                    taken.push_back(stuBan[m]);
            }
            auto isTaken = [&](int c) { return std::find(taken.begin(), taken.end(), c) != taken.end(); };
            auto someFree = [&] {
                for (int k = 1; k <= B; ++k)
                    if (!isTaken(ws_.jiBan[j][k])) return true;
                return false;
            };
            for (int k = 1; k <= size; ++k) {
                const int m = members[z][k];
                if (m <= 0 || stuBan[m] == 0 || ws_.banJi[stuBan[m]] != j || stuFixed[m] != 0) continue;
                o = o % B + 1;
                while (isTaken(ws_.jiBan[j][xuOrder[o]]) && someFree()) o = o % B + 1;
                const int t = ws_.jiBan[j][xuOrder[o]];
                taken.push_back(t);
                if (stuBan[m] == t)
                    stuFixed[m] = 1;
                else
                    fenBanStu(m, stuBan[m], t);
            }
        }
    };
    // Apart groups first, then same-name groups, each through the same walk.
    spread(ws_.butongStu, ws_.zMax, ws_.zSize);
    spread(ws_.sameNameStu, ws_.sameNameCount, ws_.sameNameSize);
    // Stage 5
    {
        // Visits every class from a random start. For each score item and layer, it swaps out the
        // best-listed layer member while the class holds more than ceil(total/B). When no
        // candidate exists, the class's remaining items are skipped, and each layer allows at most
        // 51 swaps.
        const int start = random_.draw(B);
        for (int i = 0; i < B; ++i) {
            int c = ws_.jiBan[j][(start + i - 1) % B + 1];
            bool skip = false;
            for (int f = 2; f <= ws_.fCount - 1 && !skip; ++f) {
                if (ws_.fUse[f] != 2 || ws_.fName[f].isEmpty()) continue;
                for (int type = 1; type <= 3 && !skip; ++type) {
                    auto& layer = type == 1 ? banTop10 : type == 2 ? banTop20 : banBottom10;
                    const int total = type == 1 ? jiTop10[f] : type == 2 ? jiTop20[f] : jiBottom10[f];
                    int swaps = 0;
                    while (layer[c][f] > Ceil(total, B)) {
                        getGP_line(f, type, c);
                        const int s1 = gpStu1[gpOrder[0]], s2 = gpStu2[gpOrder[0]];
                        if (s1 == 0) {
                            skip = true;
                            break;
                        }
                        c = stuBan[s1];
                        const int a = stuBan[s1], b = stuBan[s2];
                        chnStuBan(s1, a, b);
                        chnStuBan(s2, b, a);
                        if (++swaps == 51) break;
                    }
                }
            }
        }
    }
    // Stage 6 takes its round limit, the grade's head count, from jiSum[1].
    getJiSum(j);
    // Stage 6
    std::int64_t previous = -1;
    // Greedy whole-grade swaps: each round rebuilds the full list and swaps the head pair. It
    // stops when the head cost is no lower than the last round's, when the list is empty, or after
    // jiSum[1] rounds.
    for (int round = 1; round <= jiSum[1]; ++round) {
        getGP(j);
        const std::int64_t best = gpCost[0];
        const int s1 = gpStu1[gpOrder[0]], s2 = gpStu2[gpOrder[0]];
        if (previous != -1 && best >= previous) break;
        if (s1 == 0) break;
        const int a = stuBan[s1], b = stuBan[s2];
        chnStuBan(s1, a, b);
        chnStuBan(s2, b, a);
        previous = best;
    }
    // Stage 7
    for (int s = 1; s <= ws_.stuMax; ++s)
        if (stuBan[s] > 0 && ws_.banJi[stuBan[s]] == j)
            db_.exec(QStringLiteral("update stu set banId=? where stuId=?"), {stuBan[s], s});
    // The changed marks of the grade's students are cleared once their classes are written.
    db_.exec(QStringLiteral("update teshu set changed=0 where stuId in (select stuId from stu where 年级=?)"),
             {name});
    return true;
}

}  // namespace qhfb::test
