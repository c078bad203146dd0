#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "division/BalanceState.h"

namespace qhfb {

class Database;
class Prompts;
class RandomSource;
struct WorkingSet;

namespace msg {
inline const QString kCapsTooSmallTitle = QStringLiteral("班级预设人数上限太小");
// The grade's name goes in front.
inline const QString kCapsTooSmallTail =
    QStringLiteral(" 学生数比各班预设人数总和多，请修改后再对该级进行分班。");
}  // namespace msg

// What became of one grade handed to the division.
enum class GradeOutcome { Divided, NothingToDivide, CapsTooSmall };

// Hooks of the division window; none of them may change the division or draw from its random source.
struct DivisionHooks {
    std::function<void(int pixels)> progress;     // widen the progress bar
    std::function<void(int jiId)> loadShowNames;  // the full-screen show lists the grade's names
    std::function<void()> showName;               // the show draws one name
    std::function<void(int jiId)> gradeStarts;    // a run hands the grade to the division next
};

// Automatic division of one grade: quotas from the caps, together-group reservations, the
// serpentine deal, the presets, score layer balancing, the whole-grade swap optimisation and the
// write-back. Every random choice is a draw of the one random source, in a fixed order.
class Division {
public:
    Division(const WorkingSet& ws, Database& db, RandomSource& random, Prompts* prompts = nullptr);

    GradeOutcome fenbanJi(int jiId);
    // Enforces that s1, now in class b1, ends in class b2 by an exchange with the best partner of b2
    // (alone when b2 has none), and fixes s1.
    void fenBanStu(int s1, int b1, int b2);

    BalanceState& state() { return state_; }
    DivisionHooks hooks;

    // The last grade's plan, by class position 1..B (index 0 unused).
    std::vector<int> xuOrder, banQuota, banPlaced, xuRoom;
    std::vector<int> zXu;  // by group number

private:
    void widen(int pixels);
    void swapPair(int s1, int s2);
    void spreadGroup(int jiId, const std::vector<int>& members);
    std::vector<std::vector<int>> togetherGroupsTiedApart() const;

    const WorkingSet& ws_;
    Database& db_;
    RandomSource& random_;
    Prompts* prompts_;
    BalanceState state_;
};

}  // namespace qhfb
