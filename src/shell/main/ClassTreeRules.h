#pragma once

#include <QHash>
#include <QString>

namespace qhfb {

class Database;
class Prompts;
struct WorkingSet;

// The rules behind the grade and class tree, free of widgets: names, new grades and classes,
// deletion with its refusals and questions, and the not-yet-divided counts.
namespace treerules {

inline const QString kUnnamed = QStringLiteral("未命名");
inline const QString kUnnamedGrade = QStringLiteral("未命名年级");
inline const QString kUnnamedClass = QStringLiteral("未命名班级");
inline const QString kNoUnnamed = QStringLiteral("名字不要含“未命名”");
inline const QString kHaveNoName = QStringLiteral("存在未命名的班级或年级，请先命名");
inline const QString kLastClassHasStudents = QStringLiteral(
    "请检查清楚再操作。删除这个班会连同年级一起删除，但该年级中还有学生，所以不能删除这个班。");
inline const QString kAskDeleteLastClass =
    QStringLiteral("这个班是该年级最后1个班，确定要将整个年级一起删除吗？");
inline const QString kAskDeleteClass = QStringLiteral("确定要删除该班级吗？");
inline const QString kAskDeleteGrade = QStringLiteral("确定要删除该年级吗？");
inline const QString kTitleDeleteGrade = QStringLiteral("删除年级");
inline const QString kTitleDeleteClass = QStringLiteral("删除班级");
QString gradeNameTaken(const QString& name);
QString classNameTaken(const QString& name);
QString classHasStudents(const QString& firstName, int count);
QString gradeHasStudents(int count);

// What a rename did: `changed` when the name was written; `message` to show when refused.
struct Outcome {
    bool changed = false;
    QString message;
};

// Names are cut to their first 10 characters.
QString cutName(const QString& name);

Outcome renameGrade(Database& db, bool hasStudentTable, int jiid, const QString& newName);
Outcome renameClass(Database& db, int banid, const QString& newName);

// A new grade "未命名年级" with its first class "未命名班级"; returns the new jiid.
int newGrade(Database& db);
// A new class "未命名班级" in grade jiid; returns the new banid.
int newClass(Database& db, int jiid);

// Delete a class or a grade; refusals are shown and questions asked through prompts.
// True when something was deleted.
bool delBan(Database& db, bool hasStudentTable, int banid, Prompts& prompts);
bool delJi(Database& db, bool hasStudentTable, int jiid, Prompts& prompts);

// Students not yet divided per jiid, in school or deleted ones.
QHash<int, int> undividedCounts(Database& db, bool deleted);

}  // namespace treerules
}  // namespace qhfb
