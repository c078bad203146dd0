#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qhfb {

class Database;

// What the last run that divided a grade leaves in the task file, so that a publication list can
// name the seed and anyone can replay the run (qhfb verify). The draws of one run go through all its
// grades in ascending id, so a replay needs every grade of the run, not only this one.
struct RunRecord {
    QString grade;        // the divided grade
    QStringList grades;   // every grade handed to the division in that run, in id order
    QString seed;         // empty when the draws came from a file
    bool deep = false;    // 深度均衡
    QString fingerprint;  // of the run's grades (divisionFingerprint)
    QString dividedAt;    // "yyyy-MM-dd HH:mm"
};

// Replaces the records of these grades (table divisionRun, made when first needed).
void saveRunRecords(Database& db, const QList<RunRecord>& records);
// The record of the last run that divided the grade, if any.
std::optional<RunRecord> runRecordOf(Database& db, const QString& grade);

}  // namespace qhfb
