#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "division/RunRecord.h"

namespace qhfb {

class Database;

// The publication list (分班公示): per grade, per class the names of its students, with what anyone
// needs to check the division: the date, the run's seed and deep switch and the data's fingerprint.
// No scores and no other items.
inline const QString kPublicationTitle = QStringLiteral("分班公示");

// The name with its middle hidden, for publishing children's names: 张小明 → 张*明, 欧阳小华 → 欧阳*华,
// 张三 → 张*, 欧阳华 → 欧阳* (a common two-character surname stays whole). Every hidden run of
// characters is one "*", whatever its length; one-character names stay as they are.
QString maskName(const QString& name);

struct PublicationClass {
    QString name;
    QStringList students;  // in-school students of the class, by id
};

struct PublicationGrade {
    QString name;
    std::vector<PublicationClass> classes;
    std::optional<RunRecord> run;  // the last run that divided the grade, if it was kept
    QString fingerprint;           // the run's; of the grade's data now when no run was kept
    QString changedTo;             // the data's fingerprint now when it is no longer the run's
};

struct Publication {
    QDate date;
    bool masked = false;
    std::vector<PublicationGrade> grades;
};

// The list of the grades (jiids, shown in id order; unnamed ids skipped), names masked on request.
Publication publicationOf(Database& db, const std::vector<int>& grades, bool mask,
                          const QDate& date = QDate::currentDate());

// The lines under a grade's title, on every page of it: "公示日期：2026年9月1日　分班时间：…",
// the seed line ("随机种子：12345（深度均衡）", or "随机种子：未记录"), "数据指纹：" + the full value, how
// to check it ("核验：qhfb verify 任务文件 --seed 12345 --deep --grade 初一 --fingerprint 3F2A-…"), and
// a warning when the data has changed since the run.
QStringList publicationInfoLines(const Publication& pub, const PublicationGrade& grade);
// "初一 分班公示"
QString publicationTitle(const PublicationGrade& grade);
// "1班（45人）"
QString publicationClassHeading(const PublicationClass& c);

// The list as one web page (UTF-8), each grade under its own heading, starting a new printed page.
QString publicationHtml(const Publication& pub);
bool writePublicationHtml(const Publication& pub, const QString& path, QString* error = nullptr);

}  // namespace qhfb
