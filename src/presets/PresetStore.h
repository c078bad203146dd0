#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qhfb {

class Database;
struct WorkingSet;

// Storing the presets of the division: one teshu row per student (pre-assignment, exclusion,
// hold-back) and groups of tong rows sharing a number. Every change is written at once; the caller
// reloads the preset arrays of the working set (`loadStuTeshu`) afterwards.
namespace presets {

inline const QString kChooseClass = QStringLiteral("选择学生后，请选择班级。");
inline const QString kSameGrade = QStringLiteral("请选择同一年级。（同一年级内选择同不同班才有意义。）");
inline const QString kPriorityLine =
    QStringLiteral("优先级：暂不分班＞预分班＝不分到哪班＞分为同一班＝不要分同班");

// Pre-assigns the student to the class (a new one replaces the old); an exclusion from that same
// class is cleared. Appends the student's teshu row when it has none, else edits its first row.
void setPreAssignment(Database& db, int stuId, int banId);
// Excludes the student from the class (a new one replaces the old); a pre-assignment to that same
// class is cleared.
void setExclusion(Database& db, int stuId, int banId);
// Holds the student back from the division (nopai = 1).
void setHoldBack(Database& db, int stuId);

// Clearing sets the field to 0 on every teshu row of the student; the rows stay.
void clearPreAssignment(Database& db, int stuId);
void clearExclusion(Database& db, int stuId);
void clearHoldBack(Database& db, int stuId);

enum class GroupKind { Together, Apart };

// A group being formed from picked students: a student picked twice is a member once, and every
// member must be of the grade of the first (a student of another grade is refused with kSameGrade).
class GroupDraft {
public:
    // Adds the student (stuId, its 年级 text); returns the refusal text, empty when accepted or when
    // the student is a member already.
    QString add(int stuId, const QString& grade);
    const QList<int>& members() const { return members_; }
    bool canCreate() const { return members_.size() >= 2; }

private:
    QList<int> members_;
    QString grade_;
    bool hasGrade_ = false;
};

// Creates a group of the members in this order with z = largest z + 1 (1 on an empty table); groups
// are never renumbered. Nothing with fewer than 2 distinct members. Returns z, 0 when nothing was
// created.
int createGroup(Database& db, GroupKind kind, const QList<int>& members);
// Deletes every row of group z.
void deleteGroup(Database& db, int z);

// The classes a pre-assignment or an exclusion of the student may name: those of the grade whose
// name equals the student's 年级 text (the first such grade), in class id order; none when the text
// names no grade.
struct ClassChoice {
    int banId = 0;
    QString name;
    bool operator==(const ClassChoice&) const = default;
};
QList<ClassChoice> classChoices(Database& db, int stuId);

// The student picker's status bar (and its tooltip) for a student id above 0: " {field}:{value}" for
// every field after stuId but banId, state and orderId whose stored value is not empty, in column
// order; once the text is longer than 240 characters "..." ends it. Empty for an unknown student.
QString studentBarText(Database& db, int stuId);
constexpr int kBarTextMax = 240;

// One entry of a preset list as the editor shows it.
struct PresetEntry {
    int stuId = 0;  // the student (pre-assign, exclude, hold back)
    int z = 0;      // the group number (group lists)
    QString text;
};
struct PresetLists {
    QList<PresetEntry> preAssign, exclude, holdBack, together, apart;
};
// The five lists from the preset arrays of the working set, in the order its loader yields them:
// "{name}  预分班至  {class}", "{name}  不要分班至  {class}", "{name}  暂不分班", and per group number
// the member names, each followed by a space, then "分为同一班" or "不要分为同一班".
PresetLists presetLists(const WorkingSet& ws);

}  // namespace presets
}  // namespace qhfb
