#include "division/DeepBalance.h"

#include <QString>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "division/DeepGrade.h"
#include "division/RandomSource.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

using Grade = DeepGrade;

// The weight of the fourth power of a class average's deviation in the final steps, so that the
// class furthest off counts most.
constexpr double kSharp = 0.5;
// Improvements smaller than this are rounding noise.
constexpr double kEps = 1e-9;
// Annealing: the starting temperature as a share of a typical worsening exchange's cost, the
// final one as a share of the starting one, the start of each later round as a share of the
// first's, drawn exchanges per movable student and round and at most in all, rounds.
constexpr double kStartHeat = 0.05;
constexpr double kEndHeat = 0.001;
constexpr double kCooling = 6.907755278982137;  // -ln(kEndHeat)
constexpr double kReheat = 0.01;
constexpr long long kProposalsPerStudent = 1500;
constexpr long long kProposalCap = 20000000;
constexpr int kRounds = 3;
// Students most like one another that the annealing draws as partners half of the time.
constexpr int kNear = 16;
// Pair evaluations of the descent after each annealing (one full pass at most), and of the final
// steps in all.
constexpr long long kDescentWork = 2000000;
constexpr long long kPolishWork = 10000000;
// The most students of each class one of the final steps exchanges.
constexpr int kGroupMost = 3;

// e^-x for x >= 0 from + - * / only, so that a seed replays the same on any machine (library
// exponentials may differ in the last bit, and so flip a drawn decision).
double expNeg(double x) {
    constexpr double kInvE = 0.36787944117144233;
    double whole = 1.0;
    while (x >= 1.0) {
        whole *= kInvE;
        x -= 1.0;
    }
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 16; ++n) {
        term *= -x / n;
        sum += term;
    }
    return whole * sum;
}

// Whether change x is below change y: the band part first.
bool below(const Grade::Change& x, const Grade::Change& y) {
    if (x.band < y.band - kEps) return true;
    if (x.band > y.band + kEps) return false;
    return x.rest < y.rest - kEps;
}

// Visits the movable students in the given order, each time making the best exchange of the
// student with a movable student of another class while one lowers the measure, until a whole pass
// finds none or the work runs out. Returns the number of exchanges made.
int descend(Grade& g, const std::vector<int>& order, long long& work) {
    int made = 0;
    for (bool improved = true; improved && work > 0;) {
        improved = false;
        for (const int i : order) {
            Grade::Change best;
            int partner = -1;
            const int a = g.cls[static_cast<size_t>(i)];
            for (const int j : order) {
                if (g.cls[static_cast<size_t>(j)] == a) continue;
                const Grade::Change d = g.delta(i, j);
                if (below(d, best) && g.namesAllow(i, j)) {
                    best = d;
                    partner = j;
                }
            }
            work -= static_cast<long long>(order.size());
            if (partner >= 0) {
                g.exchange(i, partner);
                ++made;
                improved = true;
            }
            if (work <= 0) break;
        }
    }
    return made;
}

// For every movable student (in `order`), the k movable students most like it: the same text values
// where possible, then the nearest scores, higher-priority items weighing more. Exchanges with them
// change the balance only a little, which is what the search needs once it is close.
std::vector<int> neighbours(const Grade& g, const std::vector<int>& order, int k) {
    const int m = static_cast<int>(order.size());
    k = std::min(k, m - 1);
    std::vector<int> near;
    if (k <= 0) return near;
    near.reserve(static_cast<size_t>(m) * k);
    std::vector<std::pair<double, int>> dist(static_cast<size_t>(m));
    for (const int i : order) {
        for (int x = 0; x < m; ++x) {
            const int j = order[static_cast<size_t>(x)];
            double d = 0.0;
            for (int s = 0; s < g.scores; ++s) {
                const size_t oi = static_cast<size_t>(i) * g.scores + s,
                             oj = static_cast<size_t>(j) * g.scores + s;
                const double diff = g.scoreW[static_cast<size_t>(s)] * (g.val[oi] - g.val[oj]);
                d += diff * diff + (g.has[oi] != g.has[oj] ? 1e8 : 0.0);
            }
            for (int t = 0; t < g.dims; ++t)
                if (g.feat[static_cast<size_t>(i) * g.dims + t] !=
                    g.feat[static_cast<size_t>(j) * g.dims + t])
                    d += g.softW[static_cast<size_t>(std::max(g.feat[static_cast<size_t>(i) * g.dims + t],
                                                              g.feat[static_cast<size_t>(j) * g.dims + t]))] *
                         1000.0;
            dist[static_cast<size_t>(x)] = {j == i ? 1e300 : d, j};
        }
        std::partial_sort(dist.begin(), dist.begin() + k, dist.end());
        for (int x = 0; x < k; ++x) near.push_back(dist[static_cast<size_t>(x)].second);
    }
    return near;
}

// Up to three students of one class, -1 for none.
using Group = std::array<int, 3>;

// Calls f for every group of `size` students of `members` outside same-name groups.
template <typename F>
void eachGroup(const Grade& g, const std::vector<int>& members, int size, F&& f) {
    std::vector<int> free;
    for (const int i : members)
        if (!g.sameName[static_cast<size_t>(i)]) free.push_back(i);
    const size_t m = free.size();
    Group x{-1, -1, -1};
    for (size_t p = 0; p < m; ++p) {
        x[0] = free[p];
        for (size_t q = p + 1; q < m; ++q) {
            x[1] = free[q];
            if (size == 2) {
                f(x);
                continue;
            }
            for (size_t r = q + 1; r < m; ++r) {
                x[2] = free[r];
                f(x);
            }
        }
    }
}

std::uint64_t markOf(const Grade& g, const Group& x) {
    std::uint64_t sum = 0;
    for (const int i : x)
        if (i >= 0) sum += g.mark[static_cast<size_t>(i)];
    return sum;
}

// The finest steps there are for the class averages: between two classes, the best exchange of one
// student each that lowers the cost without taking any count further from even, or of two or three
// each with the same categories between them (found by the sums of their marks), which leaves
// every count as it is. Sweeps over the pairs of classes, the worst classes first, until a sweep
// finds nothing or the work runs out.
int polishPairs(Grade& g, long long& work) {
    int made = 0;
    const int B = g.B;
    std::vector<std::vector<int>> members(static_cast<size_t>(B));
    for (int i = 0; i < g.n; ++i)
        if (g.movable[static_cast<size_t>(i)])
            members[static_cast<size_t>(g.cls[static_cast<size_t>(i)])].push_back(i);
    std::unordered_map<std::uint64_t, std::vector<Group>> groups;
    std::vector<int> shift(static_cast<size_t>(g.scores));
    const Grade::Change none;
    for (bool improved = true; improved && work > 0 && !g.evenEnough();) {
        improved = false;
        std::vector<std::pair<double, int>> badness;
        for (int c = 0; c < B; ++c) {
            double bad = 0.0;
            for (int k = 0; k < g.scores; ++k) bad += g.term[static_cast<size_t>(k) * B + c];
            badness.push_back({-bad, c});
        }
        std::sort(badness.begin(), badness.end());
        for (int x = 0; x < B && work > 0; ++x) {
            for (int y = x + 1; y < B && work > 0; ++y) {
                const int a = badness[static_cast<size_t>(x)].second,
                          b = badness[static_cast<size_t>(y)].second;
                const std::vector<int>& inA = members[static_cast<size_t>(a)];
                const std::vector<int>& inB = members[static_cast<size_t>(b)];
                Grade::Change best = none;
                Group from{-1, -1, -1}, to{-1, -1, -1};
                for (const int i : inA)
                    for (const int j : inB) {
                        const Grade::Change d = g.delta(i, j);
                        if (below(d, best) && g.namesAllow(i, j)) {
                            best = d;
                            from = {i, -1, -1};
                            to = {j, -1, -1};
                        }
                    }
                work -= static_cast<long long>(inA.size() * inB.size());
                // Larger groups only where smaller steps find nothing: they cost far more.
                for (int size = 2; size <= kGroupMost && from[0] < 0; ++size) {
                    groups.clear();
                    long long tried = 0;
                    eachGroup(g, inB, size, [&](const Group& q) {
                        groups[markOf(g, q)].push_back(q);
                        ++tried;
                    });
                    eachGroup(g, inA, size, [&](const Group& p) {
                        ++tried;
                        const auto found = groups.find(markOf(g, p));
                        if (found == groups.end()) return;
                        tried += static_cast<long long>(found->second.size());
                        for (const Group& q : found->second) {
                            for (int k = 0; k < g.scores; ++k) {
                                int d = 0;
                                for (int t = 0; t < size; ++t)
                                    d +=
                                        g.val[static_cast<size_t>(q[static_cast<size_t>(t)]) * g.scores + k] -
                                        g.val[static_cast<size_t>(p[static_cast<size_t>(t)]) * g.scores + k];
                                shift[static_cast<size_t>(k)] = d;
                            }
                            const Grade::Change d{0.0, g.shiftRest(a, b, shift.data())};
                            if (below(d, best)) {
                                best = d;
                                from = p;
                                to = q;
                            }
                        }
                    });
                    work -= tried;
                }
                if (from[0] < 0) continue;
                for (size_t t = 0; t < from.size() && from[t] >= 0; ++t) {
                    const int i = from[t], j = to[t];
                    g.exchange(i, j);
                    std::replace(members[static_cast<size_t>(a)].begin(),
                                 members[static_cast<size_t>(a)].end(), i, j);
                    std::replace(members[static_cast<size_t>(b)].begin(),
                                 members[static_cast<size_t>(b)].end(), j, i);
                    ++made;
                }
                improved = true;
                if (g.evenEnough()) return made;
            }
        }
    }
    return made;
}

}  // namespace

DeepBalanceResult deepBalance(const WorkingSet& ws, Database& db, int jiId, RandomSource& random) {
    DeepBalanceResult result;
    Grade g;
    if (!g.load(ws, db, jiId)) return result;

    std::vector<int> order;
    for (int i = 0; i < g.n; ++i)
        if (g.movable[static_cast<size_t>(i)]) order.push_back(i);
    result.movable = static_cast<int>(order.size());
    g.setSharp(kSharp);
    result.bandBefore = result.bandAfter = g.band;
    result.costBefore = result.costAfter = g.rest();
    // A grade already as even as the balance line can show stays as it is.
    if (order.size() < 2 || g.evenEnough()) return result;
    const std::vector<int> start = g.cls;

    const long long m = static_cast<long long>(order.size());
    auto pick = [&] { return order[static_cast<size_t>(random.draw(static_cast<int>(m)) - 1)]; };
    const std::vector<int> near = neighbours(g, order, kNear);
    const int k = static_cast<int>(near.size() / order.size());
    std::vector<int> slot(static_cast<size_t>(g.n), -1);
    for (size_t x = 0; x < order.size(); ++x) slot[static_cast<size_t>(order[x])] = static_cast<int>(x);

    // The starting temperature follows the typical cost of a worsening exchange in this grade that
    // keeps the counts as they are.
    double uphill = 0.0;
    int ups = 0;
    for (int x = 0; x < 400; ++x) {
        const int i = pick(), j = pick();
        if (g.cls[static_cast<size_t>(i)] == g.cls[static_cast<size_t>(j)]) continue;
        const Grade::Change d = g.delta(i, j);
        if (d.band == 0.0 && d.rest > 0) {
            uphill += d.rest;
            ++ups;
        }
    }
    const double heat = ups ? kStartHeat * uphill / ups : 1.0;

    // The averages are compared without the counts' deviations from their exact shares: once the
    // counts are even, where in their band they lie does not matter.
    g.setSharp(kSharp);
    g.soft = 0.0;
    Grade best = g;
    long long polishWork = kPolishWork;
    double t0 = heat;
    for (int round = 0; round < kRounds; ++round) {
        // Annealing over drawn exchanges, half of them with a student much like the first: every
        // exchange that brings the counts nearer to even is taken and none that takes them
        // further; among the others, worse ones are at first taken often enough to leave the
        // local optimum, later hardly ever. Each round after the first starts from the best so
        // far, less hot.
        g.setSharp(0.0);
        g.soft = 1.0;
        const long long proposals = std::min(kProposalsPerStudent * m, kProposalCap);
        const int stages = 1000;
        const long long perStage = std::max(1LL, proposals / stages);
        constexpr int kScale = 1 << 20;
        for (int stage = 0; stage < stages; ++stage) {
            // Cools geometrically from t0 to t0 * kEndHeat.
            const double t = t0 * expNeg(kCooling * stage / stages);
            for (long long p = 0; p < perStage; ++p) {
                const int i = pick();
                const int j = k > 0 && random.draw(2) == 1
                                  ? near[static_cast<size_t>(slot[static_cast<size_t>(i)]) * k +
                                         static_cast<size_t>(random.draw(k) - 1)]
                                  : pick();
                if (g.cls[static_cast<size_t>(i)] == g.cls[static_cast<size_t>(j)]) continue;
                const Grade::Change d = g.delta(i, j);
                if (d.band > 0) continue;
                if (d.band == 0 && d.rest > 0) {
                    if (d.rest > 30.0 * t) continue;
                    if (random.draw(kScale) > expNeg(d.rest / t) * kScale) continue;
                }
                if (g.namesAllow(i, j)) g.exchange(i, j);
            }
        }
        // Down to the nearest local optimum, then the fine steps.
        long long work = std::min(m * m, kDescentWork);
        descend(g, order, work);
        g.setSharp(kSharp);
        g.soft = 0.0;
        polishPairs(g, polishWork);
        if (g.better(best.band, best.rest()))
            best = g;
        else
            g = best;
        if (best.evenEnough()) break;
        t0 *= kReheat;
    }
    g = best;
    result.bandAfter = g.band;
    result.costAfter = g.rest();

    Transaction tx(db);
    for (int i = 0; i < g.n; ++i) {
        if (g.cls[static_cast<size_t>(i)] == start[static_cast<size_t>(i)]) continue;
        db.exec(QStringLiteral("update stu set banId=? where stuId=?"),
                {g.banOf[static_cast<size_t>(g.cls[static_cast<size_t>(i)])], g.id[static_cast<size_t>(i)]});
        ++result.moved;
    }
    tx.commit();
    return result;
}

}  // namespace qhfb
