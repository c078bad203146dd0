// The vectorised cost kernels of the swap searches, and what feeds them: each costs one student's
// row of pairs at a time in plain loops over arrays, with the single-pair arithmetic of PairTables
// step for step. The plain functions are in CostKernels.cpp (compiled with target_clones: the widest
// the processor runs is chosen at start); the templates are here: storeRow and fillTextTable, and those
// that turn a PairTables into their columns and row figures. Internal to the balance state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "division/PairTables.h"

// The kernels are built in clones for x86-64-v4, AVX2 and plain x86-64, one picked when the program
// starts. Clones need the loader's indirect functions, which Windows lacks: there they are built
// once, for plain x86-64.
#if defined(__ELF__)
#define QHFB_KERNEL_CLONES __attribute__((optimize("O3"), target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QHFB_KERNEL_CLONES __attribute__((optimize("O3")))
#endif

namespace qhfb {

// One score item's term for stu[i] (class pa) against every later student, in plain loops over
// arrays so that the compiler can cost several pairs at once. The arithmetic is the same, step for
// step, as the single-pair cost: the same sums, the same division, the same rounding.
struct ScoreColumn {
    const double* v;         // the score of each student
    const double* classSum;  // the sum of the student's class
    const double* classCnt;  // the count of the student's class (1 where it is 0 or less)
    const std::int64_t* cntPositive;
    // Its part of the outline test: (not in a layer & its class is full there) in bits 0-2,
    // (in a layer & its class would fall short without it) in bits 3-5.
    const std::int64_t* outline;
    const std::int64_t* pos;  // the class position of each student
};

// What the row's own student brings. The other classes' highest average, against a partner of
// class pb, is hiMain unless pb is hiClass, then hiAlt; the lowest likewise.
struct ScoreRow {
    std::int64_t hiClass, loClass;
    double hiMain, hiAlt, loMain, loAlt;
    double sumA, v1, countA;
    bool countAPositive;
    std::int64_t outlineMask;  // the row's side of the outline test, matching ScoreColumn::outline
    double w;
    std::int64_t penaltyLess1;  // the term is multiplied by 1 + this where a layer goes out of line
};

// One score item's terms of the current student (row) against the students from..to-1 (col): the
// first item's are stored, the others' added.
void storeScoreTerms(int from, int to, const ScoreColumn& col, const ScoreRow& row, bool allCounted,
                     std::int64_t* __restrict cost);
void addScoreTerms(int from, int to, const ScoreColumn& col, const ScoreRow& row, bool allCounted,
                   std::int64_t* __restrict cost);
// Adds a text item's term from the table of the current student: index[k] names the cell of
// student k's class and value.
void addTableTerms(int from, int to, const int* index, const std::int64_t* table, std::int64_t* cost);
// Two text items' rows of the current student (first: values 1..w0-1, second: 1..w1-1, each a
// value's classes 1..B side by side in rows of `width`) made into one table over both values, cell
// (a * w1 + b) * width + pb.
void combineTextRows(int w0, int w1, int width, const std::int64_t* __restrict first,
                     const std::int64_t* __restrict second, std::int64_t* __restrict out);
// The least of cost[from..to), or the largest value where that is empty.
std::int64_t leastOf(const std::int64_t* cost, int from, int to);

struct RowRange {
    std::int64_t min, max;
    std::int64_t pivot;   // the first pass's pivot
    int atLeast, atMost;  // costs at least and at most the pivot
};

#if defined(__x86_64__)
// Stores the 32-bit costs of a whole row whose text terms are in row already, leaving out the
// students of the own class pa as it goes; returns how many were stored. The same figures as
// storeRow over the pieces between the own class's members. AVX-512: callers ask hasAvx512 first.
int storeRowSkippingOwn(int from, int to, int pa, const int* pos, const std::int64_t* row, std::int32_t* out,
                        RowRange& range);
#endif

namespace {

// Stores the costs of the pairs with students from..to-1 (score terms in row, text terms looked up
// by each student's cell of table) and widens range by them. A template, for 32- and 64-bit costs, so
// it is defined here where its caller sees it: GCC clones a template only in the file that makes it.
#if defined(__clang__)
// clang clones no function template: its builds (sanitizers, fuzzing) run this one plainly.
#define QHFB_STORE_ROW_CLONES
#else
#define QHFB_STORE_ROW_CLONES QHFB_KERNEL_CLONES
#endif
template <class Cost>
QHFB_STORE_ROW_CLONES void storeRow(int from, int to, const std::int64_t* row, const std::int64_t* table,
                                    const int* index, Cost* __restrict out, RowRange& range) {
    std::int64_t lo = range.min, hi = range.max;
    const std::int64_t pivot = range.pivot;
    int atLeast = 0, atMost = 0;
    for (int k = from; k < to; ++k) {
        const std::int64_t c = row[k] + table[index[k]];
        out[k - from] = static_cast<Cost>(c);
        lo = c < lo ? c : lo;
        hi = c > hi ? c : hi;
        atLeast += c >= pivot;
        atMost += c <= pivot;
    }
    range.min = lo;
    range.max = hi;
    range.atLeast += atLeast;
    range.atMost += atMost;
}

// Every student's columns of one score item for the row loops: its value and its class's figures.
struct ScoreColumns {
    std::vector<double> v, sum, cnt;
    std::vector<std::int64_t> cntPositive, layers, outline;
    ScoreColumn column(const std::int64_t* pos) const {
        return {v.data(), sum.data(), cnt.data(), cntPositive.data(), outline.data(), pos};
    }
};

// The columns of every score item of t's students, their class positions, and per item whether
// every class has a score of it. With order given, column j holds the student at place order[j].
template <class Tables>
void buildScoreColumns(const Tables& t, std::vector<ScoreColumns>& cols, std::vector<std::int64_t>& pos64,
                       std::vector<char>& allCounted, const std::vector<int>* order = nullptr) {
    const size_t ns = t.scores.size();
    const int m = static_cast<int>(t.stu.size());
    cols.resize(ns);
    for (size_t si = 0; si < ns; ++si) {
        const auto& sc = t.scores[si];
        ScoreColumns& c = cols[si];
        c.v.resize(m);
        c.sum.resize(m);
        c.cnt.resize(m);
        c.cntPositive.resize(m);
        c.layers.resize(m);
        c.outline.resize(m);
        for (int i = 0; i < m; ++i) {
            const int from = order ? (*order)[i] : i;
            const int p = t.pos[from];
            c.v[i] = t.sv[from * ns + si];
            c.sum[i] = sc.sum[p];
            c.cnt[i] = sc.cnt[p] > 0 ? sc.cnt[p] : 1;
            c.cntPositive[i] = sc.cnt[p] > 0 ? 1 : 0;
            const std::int64_t l = t.sl[from * ns + si];
            c.layers[i] = l;
            c.outline[i] = (~l & sc.arrive[p] & 7) | ((l & sc.leave[p] & 7) << 3);
        }
    }
    pos64.resize(m);
    for (int i = 0; i < m; ++i) pos64[i] = t.pos[order ? (*order)[i] : i];
    allCounted.assign(ns, 1);
    for (size_t si = 0; si < ns; ++si)
        for (int k = 1; k <= t.B; ++k)
            if (t.scores[si].cnt[k] <= 0) allCounted[si] = 0;
}

// What every row of class pa has in common for one score item: the other classes' extremes, the
// weight and the penalty.
template <class Score>
ScoreRow classFigures(const Score& sc, int B, int pa, CostKind kind) {
    const double inf = std::numeric_limits<double>::infinity();
    // The first two of the three highest (lowest) classes other than the row's own.
    auto firstTwo = [&](bool highest, int& first, int& second) {
        first = second = 0;
        for (int q = 0; q < std::min(3, B); ++q) {
            const int k = sc.byAvg[highest ? q : B - 1 - q];
            if (k == pa) continue;
            (first ? second : first) = k;
            if (second) break;
        }
    };
    int hi1, hi2, lo1, lo2;
    firstTwo(true, hi1, hi2);
    firstTwo(false, lo1, lo2);
    ScoreRow r{};
    r.hiClass = hi1;
    r.hiMain = hi1 ? sc.avg[hi1] : -inf;
    r.hiAlt = hi2 ? sc.avg[hi2] : -inf;
    r.loClass = lo1;
    r.loMain = lo1 ? sc.avg[lo1] : inf;
    r.loAlt = lo2 ? sc.avg[lo2] : inf;
    r.w = sc.w;
    r.penaltyLess1 = kind == CostKind::Grade ? 99 : 9;
    return r;
}

// The figures of every class and score item, [si * (B + 1) + pa], made once for all the rows.
template <class Tables>
std::vector<ScoreRow> allClassFigures(const Tables& t, CostKind kind) {
    const size_t width = static_cast<size_t>(t.B) + 1;
    std::vector<ScoreRow> figures(t.scores.size() * width);
    for (size_t si = 0; si < t.scores.size(); ++si)
        for (int pa = 1; pa <= t.B; ++pa)
            figures[si * width + pa] = classFigures(t.scores[si], t.B, pa, kind);
    return figures;
}

// What student i (class pa) brings to its row of one score item, over its class's figures.
template <class Score>
ScoreRow rowFigures(const Score& sc, const ScoreRow& ofClass, int pa, const ScoreColumns& c, int i) {
    ScoreRow r = ofClass;
    const std::int64_t layers = c.layers[i];
    r.sumA = c.sum[i];
    r.v1 = c.v[i];
    r.countA = c.cnt[i];
    r.countAPositive = c.cntPositive[i] != 0;
    r.outlineMask = (layers & sc.leave[pa] & 7) | ((~layers & sc.arrive[pa] & 7) << 3);
    return r;
}

// The text term of a student of class pa and value a against one of class pb and value b (b in
// the list); the same arithmetic as the single-pair cost of that kind.
template <class Text>
std::int64_t textTerm(const Text& tx, bool line, int pa, int a, int pb, int b) {
    const size_t vw = static_cast<size_t>(tx.values) + 1;
    std::int64_t d = tx.total;
    if (a != b) {
        if (a >= 1 && a <= tx.values) d += tx.down[pa * vw + a] + tx.up[pb * vw + a];
        d += tx.up[pa * vw + b] + tx.down[pb * vw + b];
    }
    return line ? roundToInt(tx.w * static_cast<double>(d) * 10.0)
                : roundToInt(tx.w * static_cast<double>(d));
}

// The text term of a student of class pa and value a against each class pb and value b, into
// out[b * (B + 1) + pb] (a value's classes side by side, for loops over classes).
template <class Text>
void fillTextRow(const Text& tx, int B, bool line, int pa, int a, std::int64_t* out) {
    for (int pb = 1; pb <= B; ++pb)
        for (int b = 1; b <= tx.values; ++b) out[b * (B + 1) + pb] = textTerm(tx, line, pa, a, pb, b);
}

// Whether every student's text values lie in their lists, as the text tables need.
template <class Tables>
bool textValuesFit(const Tables& t) {
    const size_t nt = t.texts.size();
    for (size_t ti = 0; ti < nt; ++ti)
        for (size_t i = 0; i < t.stu.size(); ++i)
            if (t.tv[i * nt + ti] < 1 || t.tv[i * nt + ti] > t.texts[ti].values) return false;
    return true;
}

// Each student's cell in the text tables, per text item: its value's row and its class's column,
// b * (B + 1) + pb, as fillTextRow lays them out.
template <class Tables>
std::vector<std::vector<int>> textCells(const Tables& t) {
    const size_t nt = t.texts.size(), m = t.stu.size();
    std::vector<std::vector<int>> cells(nt, std::vector<int>(m));
    for (size_t ti = 0; ti < nt; ++ti)
        for (size_t i = 0; i < m; ++i) cells[ti][i] = t.tv[i * nt + ti] * (t.B + 1) + t.pos[i];
    return cells;
}

// Every row (pa, a) of a text item's whole-grade table, row (pa, a) at out + (pa * vw + a) * cells
// (vw = values + 1, cells = (B + 1) * vw), each as fillTextRow writes it; the same figures, made
// with loops over the classes that the compiler vectorises.
template <class Text>
__attribute__((optimize("O3"))) void fillTextTable(const Text& tx, int B, std::int64_t* out) {
    const size_t vw = static_cast<size_t>(tx.values) + 1, width = static_cast<size_t>(B) + 1;
    const size_t cells = width * vw;
    // The changes of each class, value by value with the classes side by side.
    std::vector<std::int64_t> upByValue(vw * width), downByValue(vw * width);
    for (size_t pb = 1; pb < width; ++pb) {
        for (size_t v = 1; v < vw; ++v) {
            upByValue[v * width + pb] = tx.up[pb * vw + v];
            downByValue[v * width + pb] = tx.down[pb * vw + v];
        }
    }
    const double w = tx.w;
    for (int pa = 1; pa <= B; ++pa) {
        for (int a = 1; a <= tx.values; ++a) {
            std::int64_t* row = out + (pa * vw + a) * cells;
            for (int b = 1; b <= tx.values; ++b) {
                std::int64_t* o = row + b * width;
                if (a == b) {
                    std::fill(o + 1, o + width, roundToInt(w * static_cast<double>(tx.total)));
                    continue;
                }
                const std::int64_t base = tx.total + tx.down[pa * vw + a] + tx.up[pa * vw + b];
                const std::int64_t* __restrict upA = upByValue.data() + a * width;
                const std::int64_t* __restrict downB = downByValue.data() + b * width;
                // Rounded to nearest, halves to even, by adding 2^52, as roundToInt does for
                // 0 <= x < 2^52; a row with any other figure is made again the plain way.
                bool plain = false;
                for (size_t pb = 1; pb < width; ++pb) {
                    const double x = w * static_cast<double>(base + upA[pb] + downB[pb]);
                    plain |= !(x >= 0 && x < kShift52);
                    const double y = x + kShift52;
                    std::int64_t bits;
                    std::memcpy(&bits, &y, sizeof bits);
                    o[pb] = bits - kShift52Bits;
                }
                if (plain)
                    for (size_t pb = 1; pb < width; ++pb)
                        o[pb] = roundToInt(w * static_cast<double>(base + upA[pb] + downB[pb]));
            }
        }
    }
}

}  // namespace

}  // namespace qhfb
