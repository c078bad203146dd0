#include "division/Division.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "common/Prompts.h"
#include "division/MoveJournal.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "taskstore/Database.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace qhfb {

Division::Division(const WorkingSet& ws, Database& db, RandomSource& random, Prompts* prompts)
    : ws_(ws), db_(db), random_(random), prompts_(prompts), state_(ws, db) {}

void Division::widen(int pixels) {
    if (hooks.progress) hooks.progress(pixels);
}

void Division::swapPair(int s1, int s2) {
    const int a = state_.stuBan[s1], b = state_.stuBan[s2];
    state_.chnStuBan(s1, a, b);
    state_.chnStuBan(s2, b, a);
}

void Division::fenBanStu(int s1, int b1, int b2) {
    state_.getGP_sim(s1, b1, b2);
    const int partner = state_.best().stu2;
    state_.chnStuBan(s1, b1, b2);
    state_.stuFixed[s1] = 1;
    if (partner != 0) state_.chnStuBan(partner, b2, b1);
}

// Unfixed members of an apart or same-name group go to consecutive classes of the rotation, one
// each, from a drawn start; the position advances before each member. A class that already holds a
// fixed member of the group, or that an earlier member went to, is passed over while some class of
// the grade holds none of them; without fixed members that never happens before every class is used,
// so the walk is the plain consecutive one.
void Division::spreadGroup(int jiId, const std::vector<int>& members) {
    const int B = ws_.jiBanNum[jiId];
    int position = random_.draw(B);
    auto inGrade = [&](int m) {
        const int c = m > 0 && m <= ws_.stuMax ? state_.stuBan[m] : 0;
        return c > 0 && c <= ws_.banMax && ws_.banJi[c] == jiId;
    };
    std::vector<char> taken(static_cast<size_t>(B) + 1, 0);  // by class position in the grade
    int free = B;
    auto take = [&](int c) {
        char& t = taken[static_cast<size_t>(ws_.banXu[c])];
        if (!t) --free;
        t = 1;
    };
    for (int m : members)
        if (inGrade(m) && state_.stuFixed[m]) take(state_.stuBan[m]);
    for (int m : members) {
        if (!inGrade(m) || state_.stuFixed[m]) continue;
        const int c = state_.stuBan[m];
        position = position % B + 1;
        while (free > 0 && taken[static_cast<size_t>(xuOrder[position])]) position = position % B + 1;
        const int target = ws_.jiBan[jiId][xuOrder[position]];
        take(target);
        if (c == target)
            state_.stuFixed[m] = 1;
        else
            fenBanStu(m, c, target);
    }
}

// For every together group, the earlier together groups that some apart group ties to it (a member
// of each in one apart group).
std::vector<std::vector<int>> Division::togetherGroupsTiedApart() const {
    std::vector<std::vector<int>> tied(static_cast<size_t>(ws_.zMax) + 1);
    // The apart groups of every student that has one.
    std::unordered_map<int, std::vector<int>> apartOf;
    for (int z = 1; z <= ws_.zMax; ++z)
        for (int k = 1; k <= ws_.zSize; ++k)
            if (ws_.butongStu[z][k] > 0) apartOf[ws_.butongStu[z][k]].push_back(z);
    if (apartOf.empty()) return tied;
    std::vector<std::set<int>> apartOfGroup(static_cast<size_t>(ws_.zMax) + 1);
    for (int z = 1; z <= ws_.zMax; ++z)
        for (int k = 1; k <= ws_.zSize; ++k) {
            const auto it = apartOf.find(ws_.tongStu[z][k]);
            if (ws_.tongStu[z][k] > 0 && it != apartOf.end())
                apartOfGroup[static_cast<size_t>(z)].insert(it->second.begin(), it->second.end());
        }
    for (int z = 1; z <= ws_.zMax; ++z)
        for (int earlier = 1; earlier < z; ++earlier)
            for (const int a : apartOfGroup[static_cast<size_t>(z)])
                if (apartOfGroup[static_cast<size_t>(earlier)].count(a)) {
                    tied[static_cast<size_t>(z)].push_back(earlier);
                    break;
                }
    return tied;
}

GradeOutcome Division::fenbanJi(int jiId) {
    if (jiId <= 0 || jiId > ws_.jiMax || ws_.jiName[jiId].isEmpty()) return GradeOutcome::NothingToDivide;
    const int j = jiId;
    const int B = ws_.jiBanNum[j];
    const QString& gradeName = ws_.jiName[j];
    BalanceState& st = state_;
    st.showHook = hooks.showName;
    Transaction tx(db_);

    // Stage 0: the sort of the deal, the caps, the rotation and the hold-back update.
    QString sortClause;
    for (int f = 0; f <= ws_.fCount - 1; ++f) {
        const int use = ws_.fUse[f];
        if (ws_.fName[f].isEmpty() || (use != kUseGender && use != kUseScore && use != kUseText)) continue;
        sortClause += QStringLiteral("stu.") + quoteId(ws_.fName[f]) + QLatin1Char(',');
    }
    st.stuFixed.assign(static_cast<size_t>(ws_.stuMax) + 1, 0);
    banQuota.assign(static_cast<size_t>(B) + 1, 0);
    int capSum = 0, capCount = 0;
    for (int k = 1; k <= B; ++k) {
        // A cap of 0 or less is no cap.
        const int cap = ws_.banStuNum[ws_.jiBan[j][k]];
        banQuota[k] = cap > 0 ? cap : 0;
        capSum += banQuota[k];
        if (banQuota[k] > 0) ++capCount;
    }
    xuOrder.assign(static_cast<size_t>(B) + 1, 0);
    if (B > 0) {
        const int r = random_.draw(B);
        for (int k = 1; k <= B; ++k) xuOrder[k] = ((r + k - 2) % B) + 1;
    }
    db_.exec(
        QStringLiteral(
            "update stu set banId=0 where (年级=?) and stuId in (select stuId from teshu where nopai>0)"),
        {gradeName});

    std::vector<int> dealt;
    for (Query q = db_.query(
             QStringLiteral("select stu.stuId from stu left join teshu on stu.stuId=teshu.stuId where "
                            "(年级=?) and ((state = 0) or (state is NULL)) and ((nopai is NULL) or "
                            "(nopai = 0)) order by ") +
                 sortClause + QStringLiteral("stu.stuId"),
             {gradeName});
         q.next();)
        dealt.push_back(q.intValue(0));
    const int N = static_cast<int>(dealt.size());
    if (N == 0) {
        tx.commit();
        return GradeOutcome::NothingToDivide;
    }
    // The swap search numbers the pairs of a grade's students with an int; a grade with more pairs
    // than that (over 65,536 students, which no school has) is refused before any of the slow work.
    if (static_cast<std::int64_t>(N) * (N - 1) / 2 > std::numeric_limits<int>::max())
        throw std::length_error("too many students in one grade");

    // Stage 1: classes without a cap share what the caps leave, in rotation order.
    for (int k = 1; k <= B; ++k) {
        const int p = xuOrder[k];
        if (banQuota[p] == 0) {
            banQuota[p] = (N - capSum) / (B - capCount);
            capSum += banQuota[p];
            ++capCount;
        }
    }
    if (capCount == B && capSum < N) {
        if (prompts_)
            prompts_->ask(msg::kCapsTooSmallTitle, gradeName + msg::kCapsTooSmallTail,
                          Prompts::Buttons::OkCancel, Prompts::Answer::Cancel);
        tx.commit();
        return GradeOutcome::CapsTooSmall;
    }

    // Stage 2: a class for every together group of the grade, where its members fit.
    xuRoom = banQuota;
    zXu.assign(static_cast<size_t>(ws_.zMax) + 1, 0);
    const std::vector<std::vector<int>> tiedBefore = togetherGroupsTiedApart();
    for (int z = 1; z <= ws_.zMax; ++z) {
        const int first = ws_.tongStu[z][1];
        if (first <= 0 || first > ws_.stuMax || ws_.stuJi[first] != j) continue;
        int n = 0;
        std::vector<int> excluded;
        for (int k = 1; k <= ws_.zSize && ws_.tongStu[z][k] != 0; ++k) {
            ++n;
            const int m = ws_.tongStu[z][k];
            if (m > 0 && m <= ws_.stuMax && ws_.stuBufen[m] > 0 && ws_.stuBufen[m] <= ws_.banMax)
                excluded.push_back(ws_.banXu[ws_.stuBufen[m]]);
        }
        if (n < 1) continue;
        // The class of an earlier group that must stay apart from this one is passed over like an
        // excluded class, unless no other class would do.
        std::vector<int> avoided;
        for (const int earlier : tiedBefore[static_cast<size_t>(z)])
            if (zXu[static_cast<size_t>(earlier)] > 0) avoided.push_back(zXu[static_cast<size_t>(earlier)]);
        const int start = random_.draw(B);
        for (const bool avoiding : {true, false}) {
            if (!avoiding && avoided.empty()) break;
            for (int step = 0; step < B && zXu[z] == 0; ++step) {
                const int p = (start - 1 + step) % B + 1;
                if (xuRoom[p] >= n && std::find(excluded.begin(), excluded.end(), p) == excluded.end() &&
                    (!avoiding || std::find(avoided.begin(), avoided.end(), p) == avoided.end())) {
                    zXu[z] = p;
                    xuRoom[p] -= n;
                }
            }
            if (zXu[z] != 0) break;
        }
    }
    widen(28);
    if (hooks.loadShowNames) hooks.loadShowNames(j);

    // Stage 3: deal the sorted students in serpentine order over the rotation, skipping classes
    // that are full or ahead of their share.
    banPlaced.assign(static_cast<size_t>(B) + 1, 0);
    {
        int d = random_.draw(B);
        int direction = 1;
        auto step = [&] {
            d += direction;
            if (d > B) {
                d = B;
                direction = -1;
            } else if (d == 0) {
                d = 1;
                direction = 1;
            }
        };
        Query setOrderAndClass = db_.query(QStringLiteral("update stu set orderId=?, banId=? where stuId=?"));
        for (int e = 0; e < N; ++e) {
            if (e > 0) {
                bool placed = false;
                // A whole back-and-forth sweep visits every class; when none is acceptable the walk
                // would never end, so take the first class with room instead (or the current one).
                for (int tries = 0; tries < 2 * B + 2; ++tries) {
                    step();
                    const int c = xuOrder[d];
                    if (static_cast<double>(banQuota[c]) / N >=
                            static_cast<double>(banPlaced[c]) / (B + e - 1) &&
                        banPlaced[c] < banQuota[c]) {
                        placed = true;
                        break;
                    }
                }
                for (int tries = 0; !placed && tries < 2 * B + 2; ++tries) {
                    step();
                    if (banPlaced[xuOrder[d]] < banQuota[xuOrder[d]]) placed = true;
                }
            }
            const int c = xuOrder[d];
            ++banPlaced[c];
            setOrderAndClass.run({e + 1, ws_.jiBan[j][c], dealt[static_cast<size_t>(e)]});
            if (hooks.showName) hooks.showName();
        }
    }
    st.getStuVar(j);
    st.getCount(j);
    st.getJiSum(j);
    widen(28);

    // Stage 4: presets.
    auto heldBack = [&](int s) {
        return std::find(ws_.nopaiStu.begin(), ws_.nopaiStu.end(), s) != ws_.nopaiStu.end();
    };
    auto inGrade = [&](int s) {
        const int c = s > 0 && s <= ws_.stuMax ? st.stuBan[s] : 0;
        return c > 0 && c <= ws_.banMax && ws_.banJi[c] == j;
    };
    for (size_t k = 0; k < ws_.yufenStu.size(); ++k) {
        const int s = ws_.yufenStu[k], t = ws_.yufenBan[k];
        if (t <= 0 || t > ws_.banMax || ws_.banJi[t] != j || heldBack(s) || !inGrade(s)) continue;
        if (st.stuBan[s] == t)
            st.stuFixed[s] = 1;
        else
            fenBanStu(s, st.stuBan[s], t);
    }
    for (int z = 1; z <= ws_.zMax; ++z) {
        for (int k = 1; k <= ws_.zSize; ++k) {
            const int m = ws_.tongStu[z][k];
            if (m <= 0 || m > ws_.stuMax || !st.stuFixed[m]) continue;
            const int c = st.stuBan[m];
            if (c > 0 && c <= ws_.banMax) zXu[z] = ws_.banXu[c];
            break;
        }
        if (zXu[z] == 0) continue;
        const int t = ws_.jiBan[j][zXu[z]];
        for (int k = 1; k <= ws_.zSize; ++k) {
            const int m = ws_.tongStu[z][k];
            if (m <= 0 || m > ws_.stuMax || st.stuFixed[m]) continue;
            const int c = st.stuBan[m];
            if (c <= 0) break;
            if (c == t)
                st.stuFixed[m] = 1;
            else if (ws_.stuBufen[m] == t)
                continue;
            else
                fenBanStu(m, c, t);
        }
    }
    for (size_t k = 0; k < ws_.bufenStu.size(); ++k) {
        const int x = ws_.bufenBan[k], s = ws_.bufenStu[k];
        if (x <= 0 || x > ws_.banMax || ws_.banJi[x] != j || s <= 0 || s > ws_.stuMax) continue;
        if (st.stuBan[s] == x) {
            const int o = random_.draw(B);
            for (int step = 0; step < B; ++step) {
                const int target = ws_.jiBan[j][xuOrder[(o - 1 + step) % B + 1]];
                if (target != x) {
                    fenBanStu(s, x, target);
                    break;
                }
            }
        } else {
            st.stuFixed[s] = 1;
        }
    }
    for (int z = 1; z <= ws_.zMax; ++z) {
        std::vector<int> members;
        for (int k = 1; k <= ws_.zSize; ++k) members.push_back(ws_.butongStu[z][k]);
        spreadGroup(j, members);
    }
    for (int g = 1; g <= ws_.sameNameCount; ++g) {
        std::vector<int> members;
        for (int k = 1; k <= ws_.sameNameSize; ++k) members.push_back(ws_.sameNameStu[g][k]);
        spreadGroup(j, members);
    }
    widen(57);

    // Stage 5: no class holds more than its share of any score layer, as far as swaps allow.
    {
        const int start = random_.draw(B);
        const IntGrid* layers[3] = {&st.banTop10, &st.banTop20, &st.banBottom10};
        const std::vector<int>* gradeLayers[3] = {&st.jiTop10, &st.jiTop20, &st.jiBottom10};
        for (int visit = 0; visit < B; ++visit) {
            int c = ws_.jiBan[j][(start - 1 + visit) % B + 1];
            bool skipClass = false;
            for (int f = 2; f <= ws_.fCount - 1 && !skipClass; ++f) {
                if (ws_.fUse[f] != kUseScore || ws_.fName[f].isEmpty()) continue;
                for (int type = 1; type <= 3 && !skipClass; ++type) {
                    const int share = ((*gradeLayers[type - 1])[f] + B - 1) / B;
                    for (int swaps = 0; swaps < 51 && (*layers[type - 1])[c][f] > share; ++swaps) {
                        st.getGP_line(f, type, c);
                        const Candidate b = st.best();
                        if (b.stu1 == 0) {
                            skipClass = true;
                            break;
                        }
                        c = st.stuBan[b.stu1];
                        swapPair(b.stu1, b.stu2);
                    }
                }
            }
        }
    }
    widen(114);
    widen(114);
    st.getJiSum(j);

    // Stage 6: swap the best pair while the best achievable cost keeps falling.
    {
        std::int64_t previous = -1;
        for (int round = 0; round < st.jiSum[1]; ++round) {
            st.getGP(j, previous);
            const Candidate b = st.best();
            if (previous != -1 && b.cost >= previous) break;
            if (b.stu1 == 0) break;
            swapPair(b.stu1, b.stu2);
            previous = b.cost;
        }
    }
    widen(114);

    // Stage 7: write the classes back and clear the hand-move marks of the grade.
    Query setClass = db_.query(QStringLiteral("update stu set banId=? where stuId=?"));
    for (int s = 1; s <= ws_.stuMax; ++s) {
        const int c = st.stuBan[s];
        if (c > 0 && c <= ws_.banMax && ws_.banJi[c] == j) setClass.run({c, s});
    }
    db_.exec(QStringLiteral("update teshu set changed=0 where stuId in (select stuId from stu where 年级=?)"),
             {gradeName});
    moves::forgetGrade(db_, gradeName);
    tx.commit();
    widen(114);
    return GradeOutcome::Divided;
}

}  // namespace qhfb
