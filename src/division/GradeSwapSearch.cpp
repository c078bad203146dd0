// The whole-grade swap search (getGP): class pair by class pair, most promising first, for the
// cheapest swap of the grade; and, only when that cost is tied, every pair costed into one list in
// enumeration order and the tie rule's winner taken from it (allPairsWinner).
#include "division/GradeSwapSearch.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <thread>

#include "division/BalanceState.h"
#include "division/CandidateSort.h"
#include "division/CostKernels.h"
#include "division/CpuFeatures.h"
#include "division/HelperThread.h"
#include "division/PairTables.h"

namespace qhfb {

void BalanceState::getGP(int jiId) { getGP(jiId, -1); }

// Every pair's cost in enumeration order (s1 ascending, then s2 ascending), then the pair the
// quicksort leaves at index 0. Returns that pair's code (first * m + second, places in t.stu);
// minCost is its cost.
std::int64_t BalanceState::allPairsWinner(const PairTables& t, std::int64_t& minCost) {
    const int m = static_cast<int>(t.stu.size());
    std::vector<std::int64_t> offs(static_cast<size_t>(m) + 1, 0);
    {
        std::vector<int> later(static_cast<size_t>(t.B) + 1, 0);
        std::vector<std::int64_t> count(static_cast<size_t>(m), 0);
        for (int i = m - 1; i >= 0; --i) {
            count[i] = (m - 1 - i) - later[t.pos[i]];
            ++later[t.pos[i]];
        }
        for (int i = 0; i < m; ++i) offs[i + 1] = offs[i] + count[i];
    }
    const std::int64_t total = offs[m];
    // The quicksort's first pivot is the pair in the middle: costed alone first, so that the rows
    // can count their costs against it while they are stored.
    const std::int64_t middle = total > 0 ? (total - 1) / 2 : 0;
    std::int64_t firstPivot = 0;
    // The two students (places in t.stu) of the pair with this number.
    auto pairAt = [&](std::int64_t number) {
        const int i = static_cast<int>(std::upper_bound(offs.begin(), offs.end(), number) - offs.begin()) - 1;
        std::int64_t rest = number - offs[i];
        int i2 = i + 1;
        for (;; ++i2) {
            if (t.pos[i2] == t.pos[i]) continue;
            if (rest == 0) break;
            --rest;
        }
        return std::pair{i, i2};
    };
    if (total > 0) {
        const auto [i, i2] = pairAt(middle);
        firstPivot = t.cost(i, i2);
    }
    FirstPassCounts firstPass;
    firstPass.blockStart.assign(offs.begin(), offs.end());
    firstPass.atLeast.assign(static_cast<size_t>(m), 0);
    firstPass.atMost.assign(static_cast<size_t>(m), 0);
    if (total > std::numeric_limits<int>::max()) throw std::length_error("too many pairs");
    std::vector<ScoreColumns> cols;
    std::vector<std::int64_t> pos64;
    std::vector<char> allCounted;
    buildScoreColumns(t, cols, pos64, allCounted);
    const std::vector<ScoreRow> ofClass = allClassFigures(t, CostKind::Grade);
    const size_t ns = t.scores.size(), nt = t.texts.size();
    const int B = t.B;
    const size_t width = static_cast<size_t>(B) + 1;
    const bool tablesFit = textValuesFit(t);
    const std::vector<std::vector<int>> textIndex = textCells(t);
    // Kept from round to round: fresh tables of this size would cost page faults every round.
    if (textTables_.size() < nt) textTables_.resize(nt);
    std::vector<const std::int64_t*> textTables(nt, nullptr);
    for (size_t ti = 0; ti < nt && tablesFit; ++ti) {
        const auto& tx = t.texts[ti];
        const size_t cells = width * (static_cast<size_t>(tx.values) + 1);
        if (cells * cells > (size_t{1} << 22)) continue;
        std::vector<std::int64_t>& table = textTables_[ti];
        if (table.size() < cells * cells) table.resize(cells * cells);
        fillTextTable(tx, B, table.data());
        textTables[ti] = table.data();
    }
    std::vector<std::vector<int>> members(width);
    for (int i = 0; i < m; ++i) members[t.pos[i]].push_back(i);
    // Two text items: each student's cell of a table over its class and both its values.
    std::vector<int> pairIndex;
    if (nt == 2 && tablesFit) {
        const size_t w0 = static_cast<size_t>(t.texts[0].values) + 1,
                     w1 = static_cast<size_t>(t.texts[1].values) + 1;
        if (width * w0 * w1 <= (size_t{1} << 16)) {
            pairIndex.resize(m);
            for (int i = 0; i < m; ++i)
                pairIndex[i] = static_cast<int>((t.tv[i * nt] * w1 + t.tv[i * nt + 1]) * width + t.pos[i]);
        }
    }
    // Costs are kept in 32 bits when they all fit, which halves what the tie rule passes over.
    constexpr std::int64_t kNarrowMax = std::numeric_limits<std::int32_t>::max();
    bool narrow = true;
    // Stand-ins for an absent text item: a one-cell table of 0 and every student pointing at it.
    const std::vector<std::int64_t> zeroTable(1, 0);
    const std::vector<int> zeroIndex(static_cast<size_t>(m), 0);
    // A thread's working rows, made once per costing of every pair.
    struct RowScratch {
        std::vector<std::int64_t> row;
        std::vector<std::vector<std::int64_t>> textTerms;
        std::vector<std::int64_t> pairTable;
    };
    auto makeScratch = [&] {
        RowScratch r;
        r.row.resize(static_cast<size_t>(m));
        r.textTerms.resize(nt);
        if (!pairIndex.empty())
            r.pairTable.assign(width * (t.texts[0].values + 1) * (t.texts[1].values + 1), 0);
        return r;
    };
    auto work = [&](int i0, int i1, LeastTally& tally, bool& wide, RowScratch& scratch) {
        if (!tablesFit) {
            for (int i = i0; i < i1; ++i) {
                const std::int64_t from = offs[i];
                const size_t n = t.costRow(i, costBuf_.data() + from);
                for (size_t k = 0; k < n; ++k)
                    tally.add(costBuf_[static_cast<size_t>(from) + k], from + static_cast<std::int64_t>(k));
                wide = true;
            }
            return;
        }
        std::vector<std::int64_t>& row = scratch.row;
        std::vector<std::vector<std::int64_t>>& textTerms = scratch.textTerms;
        std::vector<std::int64_t>& pairTable = scratch.pairTable;
        for (int i = i0; i < i1; ++i) {
            const int pa = t.pos[i];
            if (ns == 0) std::fill(row.begin() + i + 1, row.end(), 0);
            for (size_t si = 0; si < ns; ++si) {
                const auto& sc = t.scores[si];
                const ScoreColumns& c = cols[si];
                const ScoreColumn col = c.column(pos64.data());
                const ScoreRow own = rowFigures(sc, ofClass[si * width + pa], pa, c, i);
                if (si == 0)
                    storeScoreTerms(i + 1, m, col, own, allCounted[si], row.data());
                else
                    addScoreTerms(i + 1, m, col, own, allCounted[si], row.data());
            }
            // A text item's term depends only on the other student's class and value: one small table,
            // shared by every student of the same class and value.
            // One table is looked up while the row is stored, in the same pass: a single text item's,
            // or two items' added into one table over both values. Any other is added beforehand.
            const std::int64_t* inlineTable = zeroTable.data();
            const int* inlineIndex = zeroIndex.data();
            const std::int64_t* tables[2] = {nullptr, nullptr};
            for (size_t ti = 0; ti < nt; ++ti) {
                const auto& tx = t.texts[ti];
                const size_t vw = static_cast<size_t>(tx.values) + 1;
                const int a = t.tv[i * nt + ti];
                const std::int64_t* table;
                if (textTables[ti]) {
                    table = textTables[ti] + (pa * vw + a) * (width * vw);
                } else {
                    textTerms[ti].assign(width * vw, 0);
                    fillTextRow(tx, B, false, pa, a, textTerms[ti].data());
                    table = textTerms[ti].data();
                }
                if (ti < 2 && nt <= 2)
                    tables[ti] = table;
                else
                    addTableTerms(i + 1, m, textIndex[ti].data(), table, row.data());
            }
            if (nt == 1) {
                inlineTable = tables[0];
                inlineIndex = textIndex[0].data();
            } else if (nt == 2 && !pairIndex.empty()) {
                const int w0 = t.texts[0].values + 1, w1 = t.texts[1].values + 1;
                combineTextRows(w0, w1, static_cast<int>(width), tables[0], tables[1], pairTable.data());
                inlineTable = pairTable.data();
                inlineIndex = pairIndex.data();
            } else if (nt == 2) {
                addTableTerms(i + 1, m, textIndex[1].data(), tables[1], row.data());
                inlineTable = tables[0];
                inlineIndex = textIndex[0].data();
            }
            // The row's pairs are the later students between the later members of the own class.
            const std::int64_t rowStart = offs[i];
            std::int64_t idx = rowStart;
            RowRange range{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                           firstPivot, 0, 0};
            const std::vector<int>& own = members[pa];
            int from = i + 1;
#if defined(__x86_64__)
            if (narrow && hasAvx512()) {
                addTableTerms(i + 1, m, inlineIndex, inlineTable, row.data());
                idx += storeRowSkippingOwn(i + 1, m, pa, t.pos.data(), row.data(), costBuf32_.data() + idx,
                                           range);
                from = m + 1;
            }
#endif
            for (auto q = std::upper_bound(own.begin(), own.end(), i); from <= m; ++q) {
                const int to = q == own.end() ? m : *q;
                if (narrow)
                    storeRow(from, to, row.data(), inlineTable, inlineIndex, costBuf32_.data() + idx, range);
                else
                    storeRow(from, to, row.data(), inlineTable, inlineIndex, costBuf_.data() + idx, range);
                idx += to - from;
                if (q == own.end()) break;
                from = to + 1;
            }
            if (idx == rowStart) continue;
            firstPass.atLeast[i] = range.atLeast;
            firstPass.atMost[i] = range.atMost;
            wide |= range.min < 0 || range.max > kNarrowMax;
            if (range.min <= tally.min) {
                std::int64_t k = rowStart;
                if (narrow) {
                    const std::int32_t* out = costBuf32_.data();
                    for (; k < idx; ++k)
                        if (out[k] == range.min) tally.add(range.min, k);
                } else {
                    const std::int64_t* out = costBuf_.data();
                    for (; k < idx; ++k)
                        if (out[k] == range.min) tally.add(range.min, k);
                }
            }
        }
    };
    int threads = workers > 0
                      ? workers
                      : std::min(2, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    if (total < parallelFrom) threads = 1;
    const std::int64_t followed = mostFollowed(total);
    LeastTally tally(followed);
    auto costAll = [&] {
        tally = LeastTally(followed);
        bool wide = false, otherWide = false;
        if (threads <= 1) {
            RowScratch scratch = makeScratch();
            work(0, m, tally, wide, scratch);
        } else {
            // Both threads take runs of rows of about equal numbers of pairs as they come free: the
            // late rows are short, and their own work per row would leave one thread behind.
            constexpr int kRuns = 64;
            std::vector<int> runStart{0};
            for (int k = 1; k < kRuns; ++k) {
                const int row = static_cast<int>(
                    std::lower_bound(offs.begin(), offs.end(), total * k / kRuns) - offs.begin());
                if (row > runStart.back() && row < m) runStart.push_back(row);
            }
            runStart.push_back(m);
            std::atomic<size_t> nextRun{0};
            auto take = [&](LeastTally& mine, bool& mineWide) {
                RowScratch scratch = makeScratch();
                for (size_t r; (r = nextRun.fetch_add(1)) + 1 < runStart.size();)
                    work(runStart[r], runStart[r + 1], mine, mineWide, scratch);
            };
            LeastTally other(followed);
            runBoth([&] { take(other, otherWide); }, [&] { take(tally, wide); });
            tally.merge(other);
        }
        return wide || otherWide;
    };
    if (tablesFit) {
        costBuf32_.resize(static_cast<size_t>(total));
        if (costAll()) {
            // Some cost needs 64 bits: all of them again, wide.
            narrow = false;
            costBuf32_ = {};
            costBuf_.resize(static_cast<size_t>(total));
            costAll();
        } else {
            costBuf_ = {};
        }
    } else {
        narrow = false;
        costBuf32_ = {};
        costBuf_.resize(static_cast<size_t>(total));
        costAll();
    }
    minCost = tally.min;
    std::int64_t winner = tally.first;
    if (tally.count > 1) {
        // The rows are the blocks of the first pass, their stops counted as they were stored.
        const bool counted = narrow && costBuf32_[static_cast<size_t>(middle)] == firstPivot;
        winner = narrow
                     ? narrowTieWinner(costBuf32_, tally, orderBuf_, threads, counted ? &firstPass : nullptr)
                     : quickSortFirstOfFresh(costBuf_, orderBuf_, threads, kParallelPassFrom);
    }
    const auto [i, i2] = pairAt(winner);
    return static_cast<std::int64_t>(i) * m + i2;
}

void BalanceState::getGP(int jiId, std::int64_t enough) {
    if (!gradeTables_) gradeTables_ = std::make_unique<PairTables>();
    PairTables& t = *gradeTables_;
    buildTables(t, jiId, false);
    int hookCalls = 0;
    std::vector<int>& taking = gradeStudents_;
    taking.clear();
    for (int s = 1; s <= ws_.stuMax; ++s) {
        const int c = stuBan[s];
        if (c <= 0 || c > ws_.banMax || ws_.banJi[c] != jiId) continue;
        ++hookCalls;
        if (!stuFixed[s]) taking.push_back(s);
    }
    t.addStudents(*this, taking.data(), taking.size());
    if (showHook)
        for (int k = 0; k < hookCalls; ++k) showHook();

    const int m = static_cast<int>(t.stu.size());
    const int B = t.B;
    std::vector<std::vector<int>> members(static_cast<size_t>(B) + 1);
    for (int i = 0; i < m; ++i) members[t.pos[i]].push_back(i);

    // A lower bound of every item's term for each pair of classes: a swap can only widen the spread
    // of the other classes' averages, and it changes a text deviation by at least the cheapest
    // leaving and joining values present in the two classes.
    const size_t ns = t.scores.size(), nt = t.texts.size(), ni = ns + nt;
    const size_t width = static_cast<size_t>(B) + 1;
    // present[(ti * width + k) * vw + v]: class k has a student of value v in text item ti
    // (vw: that item's values + 1).
    size_t vwMax = 1;
    for (const auto& tx : t.texts) vwMax = std::max(vwMax, static_cast<size_t>(tx.values) + 1);
    std::vector<char> present(nt * width * vwMax, 0);
    for (size_t ti = 0; ti < nt; ++ti) {
        for (int i = 0; i < m; ++i) {
            const int v = t.tv[i * nt + ti];
            if (v >= 1 && v <= t.texts[ti].values) present[(ti * width + t.pos[i]) * vwMax + v] = 1;
        }
    }
    struct ClassPair {
        int p, q;
        std::int64_t bound;
        size_t rest;  // into `rests`
    };
    std::vector<ClassPair> classPairs;
    classPairs.reserve(width * width / 2);
    std::vector<std::int64_t> rests;
    rests.reserve(width * width / 2 * (ni + 1));
    for (int p = 1; p <= B; ++p) {
        if (members[p].empty()) continue;
        for (int q = p + 1; q <= B; ++q) {
            if (members[q].empty()) continue;
            const size_t at = rests.size();
            rests.resize(at + ni + 1, 0);
            std::int64_t* lb = rests.data() + at;
            for (size_t si = 0; si < ns; ++si) {
                const auto& sc = t.scores[si];
                const double hi = sc.othersMax[p * width + q], lo = sc.othersMin[p * width + q];
                if (B >= 3) lb[si] = absl(roundToInt((hi - lo) * 1000.0 * sc.w));
            }
            for (size_t ti = 0; ti < nt; ++ti) {
                const auto& tx = t.texts[ti];
                const size_t vw = static_cast<size_t>(tx.values) + 1;
                const char* inP = present.data() + (ti * width + p) * vwMax;
                const char* inQ = present.data() + (ti * width + q) * vwMax;
                std::int64_t leaveMin = std::numeric_limits<std::int64_t>::max();
                std::int64_t joinMin = std::numeric_limits<std::int64_t>::max();
                for (int v = 1; v <= tx.values; ++v) {
                    if (inP[v]) leaveMin = std::min(leaveMin, tx.down[p * vw + v] + tx.up[q * vw + v]);
                    if (inQ[v]) joinMin = std::min(joinMin, tx.up[p * vw + v] + tx.down[q * vw + v]);
                }
                std::int64_t d = tx.total;
                if (leaveMin != std::numeric_limits<std::int64_t>::max() &&
                    joinMin != std::numeric_limits<std::int64_t>::max())
                    d += std::min<std::int64_t>(0, leaveMin + joinMin);
                lb[ns + ti] = roundToInt(tx.w * static_cast<double>(d));
            }
            for (size_t k = ni; k-- > 0;) lb[k] += lb[k + 1];
            classPairs.push_back({p, q, lb[0], at});
        }
    }
    if (classPairs.empty()) {
        fillNoCandidate();
        return;
    }
    std::stable_sort(classPairs.begin(), classPairs.end(),
                     [](const ClassPair& x, const ClassPair& y) { return x.bound < y.bound; });

    // The cheapest pairs, class pair by class pair from the most promising; a class pair or a pair
    // whose bound already exceeds the cheapest cost found is skipped. Pairs as cheap as the
    // cheapest are never skipped, so their count is exact.
    struct Found {
        std::int64_t min = std::numeric_limits<std::int64_t>::max();
        std::int64_t count = 0;
        int i1 = -1, i2 = -1;
    };
    std::atomic<std::int64_t> bestSoFar{std::numeric_limits<std::int64_t>::max()};
    std::atomic<size_t> nextPair{0};
    // A thread's cheapest so far takes in `count` pairs of cost c, the first of them (i1, i2).
    auto note = [&](Found& mine, std::int64_t c, std::int64_t count, int i1, int i2) {
        if (c < mine.min) {
            mine = {c, count, i1, i2};
            std::int64_t cur = bestSoFar.load();
            while (c < cur && !bestSoFar.compare_exchange_weak(cur, c)) {
            }
        } else if (c == mine.min) {
            mine.count += count;
        }
    };
    // Where every text value lies in its list, a class pair's pairs are costed a row at a time
    // with the whole-grade search's loops, over columns in class order so that a class is one
    // stretch of them; the text terms come from a small table per class pair and pair of values.
    const bool valuesFit = textValuesFit(t);
    std::vector<int> byClass, classStart(width + 1, 0);
    std::vector<ScoreColumns> cols;
    std::vector<std::int64_t> pos64;
    std::vector<char> allCounted;
    std::vector<ScoreRow> ofClass;
    std::vector<std::vector<int>> textValue(nt);
    if (valuesFit) {
        for (int p = 1; p <= B; ++p) {
            classStart[p] = static_cast<int>(byClass.size());
            byClass.insert(byClass.end(), members[p].begin(), members[p].end());
        }
        classStart[B + 1] = m;
        buildScoreColumns(t, cols, pos64, allCounted, &byClass);
        ofClass = allClassFigures(t, CostKind::Grade);
        for (size_t ti = 0; ti < nt; ++ti) {
            textValue[ti].resize(m);
            for (int j = 0; j < m; ++j) textValue[ti][j] = t.tv[byClass[j] * nt + ti];
        }
    }
    auto searchRows = [&](Found& mine) {
        std::vector<std::int64_t> row(static_cast<size_t>(m));
        std::vector<std::vector<std::int64_t>> textTerms(nt);
        for (;;) {
            const size_t k = nextPair.fetch_add(1);
            if (k >= classPairs.size()) return;
            const ClassPair& cp = classPairs[k];
            if (cp.bound > bestSoFar.load(std::memory_order_relaxed)) return;  // sorted: the rest is worse
            const int p = cp.p, q = cp.q, from = classStart[q], to = classStart[q + 1];
            for (size_t ti = 0; ti < nt; ++ti) {
                const auto& tx = t.texts[ti];
                const size_t vw = static_cast<size_t>(tx.values) + 1;
                textTerms[ti].assign(vw * vw, 0);
                for (int a = 1; a <= tx.values; ++a)
                    for (int b = 1; b <= tx.values; ++b)
                        textTerms[ti][a * vw + b] = textTerm(tx, false, p, a, q, b);
            }
            for (int j1 = classStart[p]; j1 < classStart[p + 1]; ++j1) {
                if (cp.bound > bestSoFar.load(std::memory_order_relaxed)) break;
                std::fill(row.begin() + from, row.begin() + to, 0);
                for (size_t si = 0; si < ns; ++si)
                    addScoreTerms(from, to, cols[si].column(pos64.data()),
                                  rowFigures(t.scores[si], ofClass[si * width + p], p, cols[si], j1),
                                  allCounted[si], row.data());
                for (size_t ti = 0; ti < nt; ++ti) {
                    const size_t vw = static_cast<size_t>(t.texts[ti].values) + 1;
                    addTableTerms(from, to, textValue[ti].data(),
                                  textTerms[ti].data() + textValue[ti][j1] * vw, row.data());
                }
                // Most rows have nothing as cheap as this thread's cheapest: only their least is
                // looked at, the count and the first place only where it matters.
                const std::int64_t least = leastOf(row.data(), from, to);
                if (from == to || least > mine.min) continue;
                std::int64_t count = 0;
                int at = -1;
                for (int j2 = from; j2 < to; ++j2) {
                    if (row[j2] != least) continue;
                    if (count++ == 0) at = j2;
                }
                note(mine, least, count, byClass[j1], byClass[at]);
            }
        }
    };
    auto search = [&](Found& found) {
        if (valuesFit) return searchRows(found);
        for (;;) {
            const size_t k = nextPair.fetch_add(1);
            if (k >= classPairs.size()) return;
            const ClassPair& cp = classPairs[k];
            if (cp.bound > bestSoFar.load(std::memory_order_relaxed)) return;  // sorted: the rest is worse
            const std::int64_t* rest = rests.data() + cp.rest;
            for (int i1 : members[cp.p]) {
                std::int64_t limit = bestSoFar.load(std::memory_order_relaxed);
                if (cp.bound > limit) break;
                for (int i2 : members[cp.q]) {
                    std::int64_t c;
                    if (!t.costWithin(i1, i2, rest, limit, c)) continue;
                    if (c < found.min) {
                        found = {c, 1, i1, i2};
                        std::int64_t cur = bestSoFar.load();
                        while (c < cur && !bestSoFar.compare_exchange_weak(cur, c)) {
                        }
                        limit = bestSoFar.load(std::memory_order_relaxed);
                    } else if (c == found.min) {
                        ++found.count;
                    }
                }
            }
        }
    };
    int threads = workers > 0
                      ? workers
                      : std::min(2, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    if (static_cast<std::int64_t>(m) * m / 2 < parallelFrom) threads = 1;
    Found found;
    if (threads <= 1) {
        search(found);
    } else {
        Found other;
        runBoth([&] { search(other); }, [&] { search(found); });
        if (other.min < found.min)
            found = other;
        else if (other.min == found.min)
            found.count += other.count;
    }
    if (found.count == 1) {
        const int a = t.stu[found.i1], b = t.stu[found.i2];
        setSingleBest(found.min, std::min(a, b), std::max(a, b));
        return;
    }
    if (enough >= 0 && found.min >= enough) {
        // The caller stops here whichever of the equally cheap pairs would win.
        setSingleBest(found.min, 0, 0);
        return;
    }
    std::int64_t minCost = 0;
    const std::int64_t code = allPairsWinner(t, minCost);
    setSingleBest(minCost, t.stu[code / m], t.stu[code % m]);
}

}  // namespace qhfb
