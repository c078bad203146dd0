#include "division/DivisionRun.h"

#include <algorithm>

#include "division/DeepBalance.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb {

RunResult runDivision(WorkingSet& ws, Database& db, const std::vector<int>& chosenGrades,
                      RandomSource& random, Prompts* prompts, const DivisionHooks& hooks,
                      const RunOptions& options) {
    RunResult result;
    result.randomNote = random.describe() + (options.deep ? kDeepNote : QString());
    ws.loadStuData(db);
    ws.loadStuTeshu(db);
    Division division(ws, db, random, prompts);
    division.hooks = hooks;
    for (int j = 1; j <= ws.jiMax; ++j) {
        if (ws.jiName[j].isEmpty()) continue;
        if (std::find(chosenGrades.begin(), chosenGrades.end(), j) == chosenGrades.end()) {
            result.partial = true;
            continue;
        }
        result.handed.push_back(j);
        result.lastDivided = j;
        if (hooks.gradeStarts) hooks.gradeStarts(j);
        Transaction tx(db);
        const GradeOutcome outcome = division.fenbanJi(j);
        tx.commit();
        switch (outcome) {
            case GradeOutcome::Divided:
                result.divided.push_back(j);
                break;
            case GradeOutcome::CapsTooSmall:
                result.refused.push_back(j);
                break;
            case GradeOutcome::NothingToDivide:
                result.empty.push_back(j);
                break;
        }
    }
    if (options.deep)
        for (const int j : result.divided) deepBalance(ws, db, j, random);
    for (const int j : result.divided) {
        std::vector<UnmetPreset> unmet = unmetPresets(ws, db, j);
        result.unmet.insert(result.unmet.end(), unmet.begin(), unmet.end());
    }
    return result;
}

}  // namespace qhfb
