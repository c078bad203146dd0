/*
 * Divides the chosen grades one after another with a single Division, so every grade draws from
 * the same random source in turn. Grades are visited by id from 1 to jiMax. Unnamed ids are
 * skipped, and named ones that were not chosen only set partial. Deep balancing, the unmet-preset
 * check and the run records all come after the last grade, and each works only on the grades that
 * were actually divided.
 */
#include "division/DivisionRun.h"

#include <algorithm>

#include <QDateTime>

#include "division/DeepBalance.h"
#include "division/Fingerprint.h"
#include "division/RandomSource.h"
#include "division/RunRecord.h"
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
    // The fingerprint is taken after the students and presets are reloaded but before any grade is
    // divided, so it reflects what the run read rather than what it wrote.
    result.fingerprint = fingerprintOfText(divisionInputText(ws, db, chosenGrades, options.deep));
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
        // The transaction is committed whatever the outcome, so refused and empty grades commit as
        // well.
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
    if (options.deep) {
        // The division has replaced the hand moves of its grades and cleared their marks; students
        // moved by hand before the run are no longer held where the hand put them.
        ws.loadStuTeshu(db);
        // Deep balancing starts only after every chosen grade is divided, so its draws come after
        // all of the division's draws, grade by grade.
        for (const int j : result.divided) deepBalance(ws, db, j, random);
    }
    for (const int j : result.divided) {
        std::vector<UnmetPreset> unmet = unmetPresets(ws, db, j);
        result.unmet.insert(result.unmet.end(), unmet.begin(), unmet.end());
    }

    QStringList runGrades;
    for (const int j : result.handed) runGrades << ws.jiName[static_cast<size_t>(j)];
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QList<RunRecord> records;
    // One record is written per divided grade. Each record carries the names of every handed
    // grade, including refused and empty ones, along with the same seed, fingerprint and
    // minute-precision time.
    for (const int j : result.divided)
        records.push_back(RunRecord{ws.jiName[static_cast<size_t>(j)], runGrades, random.seedText(), options.deep,
                        result.fingerprint, now});
    saveRunRecords(db, records);
    return result;
}

}  // namespace qhfb
