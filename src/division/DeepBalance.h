#pragma once

#include <vector>

namespace qhfb {

class Database;
class RandomSource;
struct WorkingSet;

// Deeper balancing of a divided grade (深度均衡): one-for-one exchanges between classes of the
// grade. First the counts: for gender and every value of a counted text item, for the students
// having a score of each counted score item and for its score layers (top 10 %, top 20 %, bottom
// 10 %, as the statistics count them), the class counts are brought to differ by at most one
// wherever the exchanges allow it, higher-priority items first when not all can be. Then, without
// taking any of those counts further from even, the class averages of every counted score item are
// brought together (higher-priority items weighing more). Class sizes never change. It never moves a held-back, pre-assigned or excluded student, a member of a
// together or apart group or a hand-moved student (every student with a preset mark of the working
// set), and never puts two same-name students of the grade into one class. Its random draws (the
// order students are visited in, the shake-ups) come from the given source; the work done is
// bounded by counts, never by the clock, so a seed replays it exactly.
//
// Reads the grade's classes from the task file and writes back the students it moved.
struct DeepBalanceResult {
    int movable = 0;  // students the search may move
    int moved = 0;    // students written back into another class
    // The search's own measure, before and after: how far the counts are from even (0: every count
    // difference at most 1), and the rest.
    double bandBefore = 0.0, bandAfter = 0.0;
    double costBefore = 0.0, costAfter = 0.0;
};

DeepBalanceResult deepBalance(const WorkingSet& ws, Database& db, int jiId, RandomSource& random);

}  // namespace qhfb
