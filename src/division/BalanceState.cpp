// The balance state of one grade and what the rest of the program calls on it: loading the grade
// (getStuVar, getCount, getJiSum), the layer test (isOutLine), a move (chnStuBan), the pair tables
// (buildTables), the layer swaps (getGP_line) and the partner of one student (getGP_sim). The
// whole-grade search is in GradeSwapSearch.cpp, the vectorised cost loops in CostKernels.cpp.
#include "division/BalanceState.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <numeric>

#include "division/CandidateSort.h"
#include "division/CostKernels.h"
#include "division/GradeSwapSearch.h"
#include "division/PairTables.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
// Students counted as in school: state 0 or unset. Every grade load filters on it.
const QString kInSchool = QStringLiteral("((state=0) or (state is NULL))");
}  // namespace

// Per-student vectors are indexed by stuId from 1 to stuMax; index 0 is unused.
BalanceState::BalanceState(const WorkingSet& ws, Database& db) : ws_(ws), db_(db) {
    stuBan.assign(static_cast<size_t>(ws_.stuMax) + 1, 0);
    stuFixed.assign(static_cast<size_t>(ws_.stuMax) + 1, 0);
    buildItems();
}

BalanceState::~BalanceState() = default;

// Fields earlier in the order weigh more: with fCount 10, field 2 weighs 1.8 and field 9 weighs
// 1.1.
double BalanceState::weight(int position) const { return 1 + 0.1 * (ws_.fCount - position); }

void BalanceState::buildItems() {
    items_.clear();
    // Fields 1 and fCount never become items. Only named fields used as gender, score or text do.
    for (int f = 2; f <= ws_.fCount - 1; ++f) {
        if (ws_.fName[f].isEmpty()) continue;
        const int use = ws_.fUse[f];
        if (use == kUseGender || use == kUseScore || use == kUseText) items_.push_back({f, use, weight(f)});
    }
}

std::vector<int> BalanceState::classesOf(int jiId) const {
    // Slot 0 is a placeholder so class positions run 1..B. An invalid grade returns only the
    // placeholder, which makes B 0.
    std::vector<int> cls(1, 0);
    if (jiId <= 0 || jiId > ws_.jiMax) return cls;
    for (int k = 1; k <= ws_.jiBanNum[jiId] && k <= ws_.banMax; ++k) cls.push_back(ws_.jiBan[jiId][k]);
    return cls;
}

int BalanceState::valuesInUse(int jiId, int f) const {
    int v = 0;
    if (jiId < 0 || jiId > ws_.jiMax) return 0;
    while (v + 1 <= valueMax && jiValCnt(jiId, f, v + 1) > 0) ++v;
    return v;
}

Candidate BalanceState::best() const {
    // With no ordered candidate a default Candidate is returned; after setSingleBest all four
    // arrays hold exactly one entry.
    if (gpOrder.empty()) return {};
    const int k = gpOrder[0];
    return {gpCost[0], gpStu1[k], gpStu2[k]};
}

// Cost 0 with students 0 and 0 is how the search functions here report that no swap exists.
void BalanceState::fillNoCandidate() { setSingleBest(0, 0, 0); }

void BalanceState::setSingleBest(std::int64_t cost, int s1, int s2) {
    gpCost.assign(1, cost);
    gpOrder.assign(1, 0);
    gpStu1.assign(1, s1);
    gpStu2.assign(1, s2);
}

void BalanceState::getStuVar(int jiId) {
    const int S = ws_.stuMax, F = ws_.fCount, BM = ws_.banMax;
    // Every per-student and per-class table is zeroed at the current sizes before reading. A
    // rejected grade therefore leaves empty tables rather than an earlier grade's figures.
    // jiLoaded_ lets getCount count only after this load.
    stuBan.assign(static_cast<size_t>(S) + 1, 0);
    // Fixed marks survive a reload unless the number of students changed.
    if (stuFixed.size() != static_cast<size_t>(S) + 1) stuFixed.assign(static_cast<size_t>(S) + 1, 0);
    stuVal.reset(S + 1, F + 1);
    nonEmpty_.reset(S + 1, F + 1);
    notNull_.reset(S + 1, F + 1);
    loaded_.assign(static_cast<size_t>(S) + 1, 0);
    banTop10.reset(BM + 1, F + 1);
    banTop20.reset(BM + 1, F + 1);
    banBottom10.reset(BM + 1, F + 1);
    jiTop10.assign(static_cast<size_t>(F) + 1, 0);
    jiTop20.assign(static_cast<size_t>(F) + 1, 0);
    jiBottom10.assign(static_cast<size_t>(F) + 1, 0);
    valueMax = 0;
    jiLoaded_ = jiId;
    buildItems();
    if (S <= 0 || jiId <= 0 || jiId > ws_.jiMax) return;

    // Each named field from 2 to fCount-1 becomes a column in field order. named records the field
    // behind each column, and the columns start after the two id columns.
    QString sql = QStringLiteral("select stuId,banId");
    std::vector<int> named;
    for (int f = 2; f <= F - 1; ++f) {
        if (ws_.fName[f].isEmpty()) continue;
        sql += QLatin1Char(',') + quoteId(ws_.fName[f]);
        named.push_back(f);
    }
    sql += QStringLiteral(" from stu where (年级=?) and (banId>0) and ") + kInSchool +
           QStringLiteral(" order by stuId");

    std::vector<std::vector<QString>> valueLists(static_cast<size_t>(F) + 1);
    std::vector<QHash<QString, int>> index(static_cast<size_t>(F) + 1);
    for (Query q = db_.query(sql, {ws_.jiName[jiId]}); q.next();) {
        const int s = q.intValue(0);
        const int c = q.intValue(1);
        // A row of a missing class id cannot be counted anywhere; it takes no part.
        if (s <= 0 || s > S || c <= 0 || c > BM) continue;
        stuBan[s] = c;
        loaded_[s] = 1;
        for (size_t k = 0; k < named.size(); ++k) {
            const int f = named[k];
            const int col = static_cast<int>(k) + 2;
            const bool isNull = q.isNull(col);
            const QString text = q.text(col);
            notNull_[s][f] = isNull ? 0 : 1;
            nonEmpty_[s][f] = (isNull || text.isEmpty()) ? 0 : 1;
            const int use = ws_.fUse[f];
            if (use == kUseScore) {
                const int v = q.intValue(col);
                stuVal[s][f] = v;
                const int j = jiId;
                // Layer counts use the grade's lines: at or above lineTop10 counts in top 10, at
                // or above lineTop20 in top 20, at or below lineBottom10 in bottom 10. One score
                // can count in several layers.
                if (v >= ws_.lineTop10[j][f]) ++banTop10[c][f], ++jiTop10[f];
                if (v >= ws_.lineTop20[j][f]) ++banTop20[c][f], ++jiTop20[f];
                if (v <= ws_.lineBottom10[j][f]) ++banBottom10[c][f], ++jiBottom10[f];
            } else if (use == kUseGender || use == kUseText) {
                std::vector<QString>& list = valueLists[f];
                int idx;
                // Non-empty texts become 1-based indices in order of first appearance within each
                // field: values A, B, A give 1, 2, 1.
                if (text.isEmpty()) {
                    idx = static_cast<int>(list.size()) + 1;  // the first empty slot, left empty
                } else {
                    auto it = index[f].constFind(text);
                    if (it != index[f].constEnd()) {
                        idx = it.value();
                    } else {
                        list.push_back(text);
                        idx = static_cast<int>(list.size());
                        index[f].insert(text, idx);
                    }
                }
                stuVal[s][f] = idx;
                // valueMax is the largest index over all text fields; it sizes the value dimension
                // of the count tables in getCount.
                valueMax = std::max(valueMax, idx);
            }
        }
        // Called once for each row read.
        if (showHook) showHook();
    }
}

void BalanceState::getCount(int jiId) {
    const int S = ws_.stuMax, F = ws_.fCount, BM = ws_.banMax;
    banSum.reset(BM + 1, F + 1);
    banCnt.reset(BM + 1, F + 1);
    jiCnt.reset(ws_.jiMax + 1, F + 1);
    banValCnt.reset(BM + 1, F + 1, valueMax + 1);
    jiValCnt.reset(ws_.jiMax + 1, F + 1, valueMax + 1);
    // The tables are always resized and zeroed, but they are filled only for the grade last loaded
    // by getStuVar; any other jiId leaves them at zero.
    if (jiId != jiLoaded_) return;
    // The same figures as grouping the grade's rows by class: head counts, score sums and counts
    // of non-NULL scores; text items count every student of the class.
    for (int s = 1; s <= S; ++s) {
        if (!loaded_[s]) continue;
        const int c = stuBan[s];
        // Column 1 of banSum holds the class head count, since item fields start at 2.
        ++banSum[c][1];
        for (const Item& it : items_) {
            if (it.use == kUseScore) {
                banSum[c][it.f] += stuVal[s][it.f];
                // A score item counts only non-NULL values, while text items count every loaded
                // student of the class.
                if (notNull_[s][it.f]) ++banCnt[c][it.f];
            } else {
                ++banCnt[c][it.f];
            }
        }
    }
    for (int c = 1; c <= BM; ++c) {
        const int j = ws_.banJi[c];
        // Grade counts are the sums of their classes' counts, each class reaching its grade
        // through banJi.
        for (const Item& it : items_) jiCnt[j][it.f] += banCnt[c][it.f];
    }
    for (int s = 1; s <= S; ++s) {
        if (!loaded_[s]) continue;
        for (const Item& it : items_) {
            if (it.use == kUseScore) continue;
            // Value counts for text and gender items are kept per class and per grade; the grade
            // comes from the student's stuJi.
            ++banValCnt(stuBan[s], it.f, stuVal[s][it.f]);
            ++jiValCnt(ws_.stuJi[s], it.f, stuVal[s][it.f]);
        }
    }
}

void BalanceState::getJiSum(int jiId) {
    const int F = ws_.fCount;
    jiSum.assign(static_cast<size_t>(F) + 1, 0);
    // banSum has no rows until getCount has run; jiSum then stays all zero. After it runs,
    // jiSum[1] is the grade's head count.
    if (banSum.rows() == 0) return;
    for (int c = 1; c <= ws_.banMax; ++c) {
        if (ws_.banJi[c] != jiId) continue;
        for (int f = 1; f <= F; ++f) jiSum[f] += banSum[c][f];
    }
}

// True when swapping s1 out of class a for s2 would take a layer below its floor share in a and
// above its share in b. Example: a top-10 count of 13 over 4 classes has floor 3 and ceiling 4. A
// class holding 3 that loses one drops to 2 < 3, and a class holding 4 that gains one reaches 5 >
// 4.
bool BalanceState::isOutLine(int s1, int s2, int fieldXu) const {
    const int a = stuBan[s1], b = stuBan[s2];
    if (a <= 0 || a > ws_.banMax || b <= 0 || b > ws_.banMax) return false;
    const int j = ws_.banJi[a];
    const int B = j > 0 ? ws_.jiBanNum[j] : 0;
    if (B <= 0) return false;
    const int f = fieldXu;
    const unsigned l1 =
        layerBits(stuVal[s1][f], ws_.lineTop10[j][f], ws_.lineTop20[j][f], ws_.lineBottom10[j][f]);
    const unsigned l2 =
        layerBits(stuVal[s2][f], ws_.lineTop10[j][f], ws_.lineTop20[j][f], ws_.lineBottom10[j][f]);
    // layerBits bits 1, 2 and 4 go with the top-10, top-20 and bottom-10 counts, as the three
    // tests pair them.
    if ((l1 & 1) && !(l2 & 1) && banTop10[a][f] - 1 < jiTop10[f] / B &&
        banTop10[b][f] + 1 > ceilShare(jiTop10[f], B))
        return true;
    if ((l1 & 2) && !(l2 & 2) && banTop20[a][f] - 1 < jiTop20[f] / B &&
        banTop20[b][f] + 1 > ceilShare(jiTop20[f], B))
        return true;
    if ((l1 & 4) && !(l2 & 4) && banBottom10[a][f] - 1 < jiBottom10[f] / B &&
        banBottom10[b][f] + 1 > jiBottom10[f] / B)
        return true;
    return false;
}

void BalanceState::loadNonEmpty(int stuId) {
    // A student the grade's load did not read: look at its row as stored.
    QString sql = QStringLiteral("select stuId");
    std::vector<int> named;
    for (int f = 2; f <= ws_.fCount - 1; ++f) {
        if (ws_.fName[f].isEmpty()) continue;
        sql += QLatin1Char(',') + quoteId(ws_.fName[f]);
        named.push_back(f);
    }
    sql += QStringLiteral(" from stu where stuId=?");
    // Marks are cleared first, so a student whose row is missing counts as empty in every field.
    for (int f = 0; f <= ws_.fCount; ++f) nonEmpty_[stuId][f] = 0;
    Query q = db_.query(sql, {stuId});
    if (!q.next()) return;
    for (size_t k = 0; k < named.size(); ++k) {
        const int col = static_cast<int>(k) + 1;
        nonEmpty_[stuId][named[k]] = (q.isNull(col) || q.text(col).isEmpty()) ? 0 : 1;
    }
}

void BalanceState::chnStuBan(int stuId, int frmBan, int toBan) {
    if (stuId <= 0 || stuId > ws_.stuMax) return;
    // stuBan is written before the range checks, so the class changes even when the counts are
    // skipped because an id is out of range or getCount has not run.
    stuBan[stuId] = toBan;
    if (frmBan < 0 || frmBan > ws_.banMax || toBan < 0 || toBan > ws_.banMax || banCnt.rows() == 0) return;
    // A student outside the loaded grade has no marks yet, so its row is read first.
    if (!loaded_[stuId]) loadNonEmpty(stuId);
    const int jf = ws_.banJi[frmBan], jt = ws_.banJi[toBan];
    for (int f = 2; f <= ws_.fCount - 1; ++f) {
        // Counts move for every named field in which the student has a non-empty value.
        if (ws_.fName[f].isEmpty() || !nonEmpty_[stuId][f]) continue;
        --banCnt[frmBan][f];
        --jiCnt[jf][f];
        ++banCnt[toBan][f];
        ++jiCnt[jt][f];
    }
    for (const Item& it : items_) {
        const int f = it.f;
        const int v = stuVal[stuId][f];
        if (it.use == kUseScore) {
            banSum[frmBan][f] -= v;
            banSum[toBan][f] += v;
            // The layer lines of the from-class's grade decide layer membership on both sides of
            // the move.
            if (v >= ws_.lineTop10[jf][f]) --banTop10[frmBan][f], ++banTop10[toBan][f];
            if (v >= ws_.lineTop20[jf][f]) --banTop20[frmBan][f], ++banTop20[toBan][f];
            if (v <= ws_.lineBottom10[jf][f]) --banBottom10[frmBan][f], ++banBottom10[toBan][f];
        } else if (v >= 0 && v <= valueMax) {
            --banValCnt(frmBan, f, v);
            ++banValCnt(toBan, f, v);
        }
    }
}

// Fills the per-item tables for pair costs over the classes of jiId. Each score item gets class
// sums, counts and averages, per-class leave and arrive bits, and the best and worst averages
// outside each class pair. Each text item gets its total deviation from the rounded expected
// counts. It also gets, per class and value, how that deviation changes when the class gains or
// loses one student.
void BalanceState::buildTables(PairTables& t, int jiId, bool lineCost) const {
    t.kind = lineCost ? CostKind::Line : CostKind::Grade;
    const std::vector<int> cls = classesOf(jiId);
    const int B = static_cast<int>(cls.size()) - 1;
    t.B = B;
    const int shareOf = jiId > 0 && jiId <= ws_.jiMax ? ws_.jiBanNum[jiId] : 0;
    // Without a valid grade the shares divide by 1, not 0.
    const int Bs = shareOf > 0 ? shareOf : 1;
    const size_t width = static_cast<size_t>(B) + 1;
    const double inf = std::numeric_limits<double>::infinity();
    // Tables kept from an earlier call are filled again in place, without new memory.
    size_t scoresMade = 0, textsMade = 0;
    t.stu.clear();
    t.pos.clear();
    t.sv.clear();
    t.sl.clear();
    t.tv.clear();
    for (const Item& it : items_) {
        const int f = it.f;
        if (it.use == kUseScore) {
            if (t.scores.size() <= scoresMade) t.scores.emplace_back();
            PairTables::Score& sc = t.scores[scoresMade++];
            sc.f = f;
            sc.w = it.w;
            sc.sum.assign(width, 0);
            sc.cnt.assign(width, 0);
            std::vector<double> avg(width, 0.0);
            sc.leave.assign(width, 0);
            sc.arrive.assign(width, 0);
            // Floor and ceiling shares of each layer per class: 13 over 4 gives 3 and 4.
            const int t10 = jiTop10[f] / Bs, c10 = ceilShare(jiTop10[f], Bs);
            const int t20 = jiTop20[f] / Bs, c20 = ceilShare(jiTop20[f], Bs);
            const int tb = jiBottom10[f] / Bs;
            for (int k = 1; k <= B; ++k) {
                const int c = cls[k];
                sc.sum[k] = banSum[c][f];
                sc.cnt[k] = banCnt[c][f];
                avg[k] = sc.cnt[k] > 0 ? static_cast<double>(sc.sum[k]) / sc.cnt[k] : 0.0;
                // The leave bits apply the same tests as isOutLine's class a, and the arrive bits
                // those of class b, computed once per class.
                sc.leave[k] = static_cast<unsigned char>((banTop10[c][f] - 1 < t10 ? 1 : 0) |
                                                         (banTop20[c][f] - 1 < t20 ? 2 : 0) |
                                                         (banBottom10[c][f] - 1 < tb ? 4 : 0));
                sc.arrive[k] = static_cast<unsigned char>((banTop10[c][f] + 1 > c10 ? 1 : 0) |
                                                          (banTop20[c][f] + 1 > c20 ? 2 : 0) |
                                                          (banBottom10[c][f] + 1 > tb ? 4 : 0));
            }
            // The three highest and lowest classes are enough to know the extremes without any two.
            std::vector<int> byAvg(static_cast<size_t>(B));
            std::iota(byAvg.begin(), byAvg.end(), 1);
            // Descending by average; the stable sort keeps equal averages in class order.
            std::stable_sort(byAvg.begin(), byAvg.end(), [&](int x, int y) { return avg[x] > avg[y]; });
            const size_t keep = std::min<size_t>(3, byAvg.size());
            sc.avg = avg;
            sc.byAvg = byAvg;
            sc.othersMax.assign(width * width, -inf);
            sc.othersMin.assign(width * width, inf);
            // A pair excludes at most two classes, so the first of the top or bottom three not in
            // the pair gives the extreme. With fewer than three classes a pair can cover them all,
            // and the entry stays at -inf or +inf.
            for (int pa = 1; pa <= B; ++pa) {
                for (int pb = 1; pb <= B; ++pb) {
                    for (size_t q = 0; q < keep; ++q) {
                        const int k = byAvg[q];
                        if (k != pa && k != pb) {
                            sc.othersMax[pa * width + pb] = avg[k];
                            break;
                        }
                    }
                    for (size_t q = 0; q < keep; ++q) {
                        const int k = byAvg[byAvg.size() - 1 - q];
                        if (k != pa && k != pb) {
                            sc.othersMin[pa * width + pb] = avg[k];
                            break;
                        }
                    }
                }
            }
            sc.top10 = ws_.lineTop10.at(jiId, f);
            sc.top20 = ws_.lineTop20.at(jiId, f);
            sc.bottom10 = ws_.lineBottom10.at(jiId, f);

        } else {
            if (t.texts.size() <= textsMade) t.texts.emplace_back();
            PairTables::Text& tx = t.texts[textsMade++];
            tx.f = f;
            tx.w = it.w;
            tx.values = valuesInUse(jiId, f);
            tx.total = 0;
            const size_t vw = static_cast<size_t>(tx.values) + 1;
            tx.up.assign(width * vw, 0);
            tx.down.assign(width * vw, 0);
            // Grade costs work in thousandths so the rounded expected counts keep three decimals;
            // line costs use whole students.
            const std::int64_t unit = lineCost ? 1 : 1000;
            const int jc = jiCnt[jiId][f];
            for (int k = 1; k <= B; ++k) {
                const int c = cls[k];
                for (int v = 1; v <= tx.values; ++v) {
                    // The expected count of v in a class is the grade count scaled by the class
                    // share: 30 students of value v in a counted grade of 120 and a class of 40
                    // give 10.
                    const double e =
                        static_cast<double>(static_cast<std::int64_t>(jiValCnt(jiId, f, v)) * banCnt[c][f]) /
                        jc;
                    const std::int64_t r = lineCost ? roundToInt(e) : roundToInt(e * 1000);
                    const std::int64_t n = banValCnt(c, f, v);
                    const std::int64_t dev = absl(r - unit * n);
                    tx.total += dev;
                    // up and down are the changes in this cell's deviation if the class gains or
                    // loses one student of v. With r 10 and n 10 in line units, dev is 0 and both
                    // up and down are 1.
                    tx.up[k * vw + v] = absl(r - unit * (n + 1)) - dev;
                    tx.down[k * vw + v] = absl(r - unit * (n - 1)) - dev;
                }
            }
        }
    }
    t.scores.resize(scoresMade);
    t.texts.resize(textsMade);
}

// Finds the cheapest swap that moves an unfixed layer student of frmBan out of its class. topType
// 1 means top 10, 2 means top 20, anything else bottom 10. The partner is an unfixed student
// outside the layer in another class of the same grade, where that class is still below its layer
// ceiling.
void BalanceState::getGP_line(int fieldXu, int topType, int frmBan) {
    const int f = fieldXu;
    if (frmBan <= 0 || frmBan > ws_.banMax || f < 0 || f > ws_.fCount) {
        fillNoCandidate();
        return;
    }
    const int j = ws_.banJi[frmBan];
    const int Bs = j > 0 ? ws_.jiBanNum[j] : 0;
    if (Bs <= 0) {
        fillNoCandidate();
        return;
    }
    const IntGrid& layer = topType == 1 ? banTop10 : topType == 2 ? banTop20 : banBottom10;
    const int gradeCount = topType == 1 ? jiTop10[f] : topType == 2 ? jiTop20[f] : jiBottom10[f];
    const int line = topType == 1   ? ws_.lineTop10[j][f]
                     : topType == 2 ? ws_.lineTop20[j][f]
                                    : ws_.lineBottom10[j][f];
    // room is the ceiling share; a class already holding that many layer students offers no
    // partner.
    const int room = ceilShare(gradeCount, Bs);
    auto inLayer = [&](int v) { return topType <= 2 ? v >= line : v <= line; };

    if (!lineTables_) lineTables_ = std::make_unique<PairTables>();
    PairTables& t = *lineTables_;
    buildTables(t, j, true);
    std::vector<int> students;
    for (int s = 1; s <= ws_.stuMax; ++s) {
        if (stuBan[s] != frmBan || !inLayer(stuVal[s][f])) continue;
        if (showHook) showHook();
        // Fixed students still call showHook but are never moved.
        if (!stuFixed[s]) students.push_back(s);
    }
    // The layer students first, then their candidate partners.
    const int n1 = static_cast<int>(students.size());
    for (int s = 1; s <= ws_.stuMax && n1 > 0; ++s) {
        const int c = stuBan[s];
        if (c <= 0 || c > ws_.banMax || ws_.banJi[c] != j || c == frmBan || stuFixed[s]) continue;
        if (layer[c][f] >= room || inLayer(stuVal[s][f])) continue;
        students.push_back(s);
    }
    t.addStudents(*this, students.data(), students.size());
    const int m = static_cast<int>(t.stu.size());
    // Pair (i, i2) takes index i*(m - n1) + (i2 - n1); total is 0 when there are no layer students
    // or no partners.
    const std::int64_t total = static_cast<std::int64_t>(n1) * (m - n1);
    if (total == 0) {
        fillNoCandidate();
        return;
    }
    gpCost.resize(static_cast<size_t>(total));
    LeastTally tally(mostFollowed(total));
    std::int64_t idx = 0;
    // A row per layer student against every candidate, costed as the whole-grade search costs its
    // rows: the score terms in plain loops, the text terms from a table per class and value. Plain
    // pair by pair where a text value lies outside its list.
    const size_t ns = t.scores.size(), nt = t.texts.size();
    const size_t width = static_cast<size_t>(t.B) + 1;
    // When textValuesFit rejects the tables, each pair is costed on its own by t.cost in the
    // branch below.
    if (textValuesFit(t)) {
        const std::vector<std::vector<int>> textIndex = textCells(t);
        std::vector<ScoreColumns> cols;
        std::vector<std::int64_t> pos64;
        std::vector<char> allCounted;
        buildScoreColumns(t, cols, pos64, allCounted);
        const std::vector<ScoreRow> ofClass = allClassFigures(t, CostKind::Line);
        std::vector<std::int64_t> row(static_cast<size_t>(m)), textRow;
        for (int i = 0; i < n1; ++i) {
            const int pa = t.pos[i];
            // Only the partner columns are reset; the first n1 entries of row are never read.
            std::fill(row.begin() + n1, row.end(), 0);
            for (size_t si = 0; si < ns; ++si)
                addScoreTerms(n1, m, cols[si].column(pos64.data()),
                              rowFigures(t.scores[si], ofClass[si * width + pa], pa, cols[si], i),
                              allCounted[si], row.data());
            for (size_t ti = 0; ti < nt; ++ti) {
                const auto& tx = t.texts[ti];
                textRow.assign(width * (static_cast<size_t>(tx.values) + 1), 0);
                fillTextRow(tx, t.B, true, pa, t.tv[i * nt + ti], textRow.data());
                addTableTerms(n1, m, textIndex[ti].data(), textRow.data(), row.data());
            }
            for (int i2 = n1; i2 < m; ++i2, ++idx) {
                gpCost[static_cast<size_t>(idx)] = row[i2];
                tally.add(row[i2], idx);
            }
        }
    } else {
        for (int i = 0; i < n1; ++i) {
            for (int i2 = n1; i2 < m; ++i2, ++idx) {
                const std::int64_t c = t.cost(i, i2);
                gpCost[static_cast<size_t>(idx)] = c;
                tally.add(c, idx);
            }
        }
    }
    // The tally's first index is taken directly unless more than one pair shares the lowest cost.
    std::int64_t winner = tally.first;
    if (tally.count > 1) {
        // The tie rule over 32-bit costs where they all fit, following the cheapest while they are
        // few, as the whole-grade search does.
        const auto [lowest, highest] = std::minmax_element(gpCost.begin(), gpCost.end());
        // Costs are narrowed to 32 bits only when every one lies in 0..INT32_MAX; otherwise an
        // order over all pair indices is sorted by cost.
        if (*lowest >= 0 && *highest <= std::numeric_limits<std::int32_t>::max()) {
            lineCost32_.assign(gpCost.begin(), gpCost.end());
            winner = narrowTieWinner(lineCost32_, tally, lineOrder_, 1, nullptr);
        } else {
            gpOrder.resize(static_cast<size_t>(total));
            std::iota(gpOrder.begin(), gpOrder.end(), 0);
            winner = quickSortFirst(gpCost, gpOrder);
        }
    }
    // Decodes the pair index: with 3 partners, index 7 is layer student 2 with partner n1 + 1.
    const int i = static_cast<int>(winner / (m - n1));
    const int i2 = n1 + static_cast<int>(winner % (m - n1));
    // Only the winning pair is kept, with the lowest cost from the tally.
    setSingleBest(tally.min, t.stu[i], t.stu[i2]);
}

// Lists every unfixed student of toBan as a swap partner for teshuStu, who is in frmBan, with the
// cost of that swap. The candidates are then ordered by cost through gpOrder.
void BalanceState::getGP_sim(int teshuStu, int frmBan, int toBan) {
    gpCost.clear();
    gpOrder.clear();
    gpStu1.clear();
    gpStu2.clear();
    if (teshuStu <= 0 || teshuStu > ws_.stuMax || frmBan < 0 || frmBan > ws_.banMax || toBan <= 0 ||
        toBan > ws_.banMax || banCnt.rows() == 0) {
        fillNoCandidate();
        return;
    }
    const int g = ws_.banJi[frmBan];
    const std::vector<int> cls = classesOf(g);
    const int B = static_cast<int>(cls.size()) - 1;
    const int frmPos = frmBan > 0 && g > 0 ? ws_.banXu[frmBan] : 0;
    // Positions within frmBan's grade. A toBan in another grade gets position 0, and the text
    // shift below skips that position.
    const int toPos = g > 0 && ws_.banJi[toBan] == g ? ws_.banXu[toBan] : 0;

    // Rounded expected counts and deviation sums of the text items over the grade of frmBan.
    struct TextSim {
        int f;
        double w;
        int values;
        std::int64_t total;
        std::vector<std::int64_t> expect;  // [k * (values + 1) + v]
    };
    std::vector<TextSim> texts;
    for (const Item& it : items_) {
        if (it.use == kUseScore) continue;
        TextSim tx{it.f, it.w, valuesInUse(g, it.f), 0, {}};
        const size_t vw = static_cast<size_t>(tx.values) + 1;
        tx.expect.assign((static_cast<size_t>(B) + 1) * vw, 0);
        for (int k = 1; k <= B; ++k) {
            for (int v = 1; v <= tx.values; ++v) {
                const double e = static_cast<double>(static_cast<std::int64_t>(jiValCnt(g, it.f, v)) *
                                                     banCnt[cls[k]][it.f]) /
                                 jiCnt[g][it.f];
                // Unlike buildTables' grade costs, expectations here are rounded to whole
                // students.
                tx.expect[k * vw + v] = roundToInt(e);
                tx.total += absl(tx.expect[k * vw + v] - banValCnt(cls[k], it.f, v));
            }
        }
        texts.push_back(std::move(tx));
    }

    for (int s = 1; s <= ws_.stuMax; ++s) {
        if (stuBan[s] != toBan || stuFixed[s]) continue;
        // While inChnStu is set, students with a nonzero stuSameName are not offered as partners.
        if (inChnStu && ws_.stuSameName[s] != 0) continue;
        std::int64_t cost = 0;
        size_t ti = 0;
        for (const Item& it : items_) {
            const int f = it.f;
            const int vs = stuVal[s][f], vt = stuVal[teshuStu][f];
            if (it.use == kUseScore) {
                const int cf = banCnt[frmBan][f], ct = banCnt[toBan][f];
                // Averages after the swap over unchanged counts: sums 800 and 760 over 10 each,
                // with vs 70 and vt 90, give 78 and 78, so the term is 0.
                const double fa = cf > 0 ? static_cast<double>(banSum[frmBan][f] + vs - vt) / cf : 0.0;
                const double ta = ct > 0 ? static_cast<double>(banSum[toBan][f] - vs + vt) / ct : 0.0;
                std::int64_t term = absl(roundToInt((fa - ta) * 1000.0 * it.w));
                // A swap that breaks a layer share in either direction has its term multiplied by
                // 100.
                if (isOutLine(s, teshuStu, f) || isOutLine(teshuStu, s, f)) term *= 100;
                cost += term;
                continue;
            }
            const TextSim& tx = texts[ti++];
            std::int64_t d = tx.total;
            // Equal values leave every class's counts unchanged, so the deviation stays at the
            // total.
            if (vs != vt) {
                const size_t vw = static_cast<size_t>(tx.values) + 1;
                auto shift = [&](int k, int v, int by) {
                    if (k <= 0 || v < 1 || v > tx.values) return;
                    const std::int64_t e = tx.expect[k * vw + v];
                    const std::int64_t n = banValCnt(cls[k], f, v);
                    d += absl(e - (n + by)) - absl(e - n);
                };
                // frmBan loses vt and gains vs, and toBan loses vs and gains vt. Each shift adds
                // only the change in its own cell.
                shift(frmPos, vt, -1);
                shift(frmPos, vs, +1);
                shift(toPos, vs, -1);
                shift(toPos, vt, +1);
            }
            // The text term is the grade's whole deviation after the swap, weighted and scaled to
            // thousandths like the score terms.
            cost += roundToInt(it.w * static_cast<double>(d) * 1000.0);
        }
        gpOrder.push_back(static_cast<int>(gpCost.size()));
        gpCost.push_back(cost);
        gpStu1.push_back(teshuStu);
        gpStu2.push_back(s);
    }
    if (gpCost.empty()) {
        fillNoCandidate();
        return;
    }
    // Orders the candidates by cost, so best() reads the cheapest from the first position of
    // gpOrder.
    quickSortCandidates(gpCost, gpOrder, 0, static_cast<int>(gpCost.size()) - 1);
}

}  // namespace qhfb
