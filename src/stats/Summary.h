#pragma once

#include <QList>
#include <QString>

#include "stats/StatTable.h"

namespace qhfb {

class Database;

// The division summary: one row per class with 年级, 班级, 人数, the average of every counted score
// item (X均, three decimals) and the value distribution of every counted text or gender item
// ("男:25 女:24 ", values in value order, cut after 250 characters with "..."). Column 0 is the
// hidden banid; `rowGrade` gives each row's grade for the alternating colours.
//
// Rebuilt on every call into the scratch table `temp` of the task file, which stays there until the
// next call. A failure leaves `ok` false and an empty table, without a message.
//   SummaryResult s = ReShowBd(db, SummaryMode::wholeSchool());
//   window: lblInfo = s.info, btnShow = s.toggleCaption, grid = s.table
struct SummaryMode {
    bool wholeSchool = true;
    QList<int> grades;  // the ticked grades (jiid) when not whole school
    static SummaryMode school() { return {true, {}}; }
    static SummaryMode ticked(const QList<int>& jiids) { return {false, jiids}; }
};

struct SummaryResult {
    bool ok = false;
    QString info;           // "全校分班数据统计:" or "初一 初三 年级分班数据统计:"
    QString toggleCaption;  // "筛选分班年级 －" or "显示全校数据 ＋"
    StatTable table;
};

SummaryResult ReShowBd(Database& db, const SummaryMode& mode);

// The mode a summary opens in after a division run of the ticked grades: whole school exactly when
// every named grade was ticked (the toggle button is then hidden), else filtered to the ticked ones.
// The ticked grades are kept either way, so that the toggle can switch back and forth.
SummaryMode summaryModeAfterRun(Database& db, const QList<int>& tickedGrades);

// The lines that name the run under its summary: the seed line ("随机种子：12345（深度均衡）") and
// "数据指纹：" with the full fingerprint; empty parts are left out.
QStringList runNotes(const QString& seedLine, const QString& fingerprint);
// The table with the notes under it, after an empty row, each in the first visible column, so that
// an export carries them into the file.
StatTable withNotes(const StatTable& table, const QStringList& notes);

// Window captions: after a run "分班完成", otherwise "分班统计".
inline const QString kSummaryAfterRun = QStringLiteral("分班完成");
inline const QString kSummaryCaption = QStringLiteral("分班统计");
// Page header of the printed summary.
inline const QString kSummaryPrintTitle = QStringLiteral("分班情况统计表");
// Longest distribution text kept whole; longer ones are cut and end in "...".
constexpr int kDistributionMax = 250;

}  // namespace qhfb
