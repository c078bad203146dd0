#pragma once

#include <QString>
#include <vector>

#include "division/Division.h"
#include "division/Fingerprint.h"
#include "division/PresetCheck.h"

namespace qhfb {

class Database;
class Prompts;
class RandomSource;
struct WorkingSet;

// What a run did, grade by grade (jiids in the order they were handed to the division).
struct RunResult {
    std::vector<int> divided;
    std::vector<int> refused;  // caps too small
    std::vector<int> empty;    // nothing to divide
    std::vector<int> handed;   // every grade handed to the division
    int lastDivided = 0;       // last grade handed to the division, 0 when none
    bool partial = false;      // some named grade was not chosen
    QString randomNote;        // the seed or draws file (and 深度均衡), so that the run can be replayed
    QString fingerprint;       // of what the run read (divisionFingerprint), taken before it divided
    std::vector<UnmetPreset> unmet;  // presets the divided grades could not keep, grade by grade
};

// Choices of a run beyond the grades.
struct RunOptions {
    // After every chosen grade is divided, balance each divided grade further by exchanges between its
    // classes (深度均衡); off, the division is exactly the automatic one. Its draws follow all of the
    // division's own, so a seed replays both.
    bool deep = false;
};

// A division run: reloads the students and presets into the working set, fingerprints what it is
// about to read, then divides every chosen grade in ascending id, each in one transaction, and keeps
// the seed, the deep switch and the fingerprint of every divided grade in the task file (RunRecord).
// The grades and classes of the working set must be loaded (loadBanData).
RunResult runDivision(WorkingSet& ws, Database& db, const std::vector<int>& chosenGrades,
                      RandomSource& random, Prompts* prompts = nullptr, const DivisionHooks& hooks = {},
                      const RunOptions& options = {});

}  // namespace qhfb
