// qhfb preset: presets of the division (pre-assign, exclude, hold back, groups) and class size caps.
#include "cli/Command.h"
#include "cli/OpenTask.h"
#include "division/WorkingSet.h"
#include "presets/ClassCaps.h"
#include "presets/PresetStore.h"
#include "taskstore/Database.h"

namespace qhfb::cli {
namespace {

const QString kUsage = QStringLiteral(
    "用法: qhfb preset FILE list\n"
    "      qhfb preset FILE assign|exclude --student 学生编号 --class 班级编号\n"
    "      qhfb preset FILE hold --student 学生编号\n"
    "      qhfb preset FILE unassign|unexclude|unhold --student 学生编号\n"
    "      qhfb preset FILE together|apart --student 学生编号 --student 学生编号 ...\n"
    "      qhfb preset FILE ungroup --group 组号\n"
    "      qhfb preset FILE cap --class 班级编号 --value 人数\n"
    "      qhfb preset FILE clear-caps");

// This is also reached after the file is open, when a subcommand gets the wrong number of its
// options.
int usage() {
    err(kUsage);
    return kExitUsage;
}

// Text that is not an integer becomes 0. Every caller then requires a value above 0, so "12a"
// (which gives 0) and "-3" are refused by the same test.
int toId(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

// A student in school, as the picker offers them (with `anyState`, any student: presets of a deleted
// student can still be cleared); its grade's name in `grade`.
bool inSchoolStudent(Database& db, int stuId, QString* grade, bool anyState = false) {
    // A file without a stu table has no students, so every lookup fails.
    if (!db.hasTable(QStringLiteral("stu"))) return false;
    // One query serves both modes through the second parameter. With 1 the state test is skipped;
    // with 0 only rows whose state is 0 or null match. A null 年级 comes back as an empty grade.
    Query q = db.query(
        QStringLiteral("select ifnull(年级,'') from stu where stuId=? and (?=1 or state=0 or state is null)"),
        {stuId, anyState ? 1 : 0});
    if (!q.next()) return false;
    if (grade) *grade = q.text(0);
    return true;
}

// The presets are read from a freshly loaded working set, but the cap rows are read straight from
// the database.
void listPresets(Database& db) {
    WorkingSet ws;
    ws.loadAll(db);
    const presets::PresetLists lists = presets::presetLists(ws);
    // For group sections the bracket shows the group number z; for the others it shows the student
    // id.
    auto section = [](const QString& title, const QList<presets::PresetEntry>& entries, bool groups) {
        out(title);
        for (const presets::PresetEntry& e : entries)
            out(QStringLiteral("  [%1] %2").arg(groups ? e.z : e.stuId).arg(e.text));
    };
    section(QStringLiteral("预分班至:"), lists.preAssign, false);
    section(QStringLiteral("不分到哪班:"), lists.exclude, false);
    section(QStringLiteral("暂不分班:"), lists.holdBack, false);
    section(QStringLiteral("分为同一班:"), lists.together, true);
    section(QStringLiteral("不要分为同班:"), lists.apart, true);
    out(QStringLiteral("班级人数上限:"));
    for (const caps::CapRow& r : caps::capRows(db))
        out(QStringLiteral("  [%1] %2 %3  %4").arg(r.banId).arg(r.grade, r.className, r.shown));
    out(presets::kPriorityLine);
}

// All options are taken out first, wherever they stand. What remains must be exactly FILE and one
// subcommand; for example, "FILE assign --student 5 --class 3" leaves [FILE, assign].
int runPreset(const QStringList& input) {
    QStringList args = input;
    const QStringList students = takeOption(args, QStringLiteral("--student"));
    const QStringList classes = takeOption(args, QStringLiteral("--class"));
    const QStringList groups = takeOption(args, QStringLiteral("--group"));
    const QStringList values = takeOption(args, QStringLiteral("--value"));
    if (args.size() != 2) return usage();
    const QString sub = args[1];
    static const QStringList known{"list",   "assign",   "exclude", "hold",    "unassign", "unexclude",
                                   "unhold", "together", "apart",   "ungroup", "cap",      "clear-caps"};
    // An unknown subcommand is refused before the file is opened.
    if (!known.contains(sub)) return usage();

    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    Database& db = task.db();

    // list and clear-caps ignore any --student, --class, --group or --value given with them.
    if (sub == QLatin1String("list")) {
        listPresets(db);
        return kExitOk;
    }
    if (sub == QLatin1String("clear-caps")) {
        caps::clearCaps(db);
        out(QStringLiteral("已清空预设人数"));
        return kExitOk;
    }
    if (sub == QLatin1String("cap")) {
        if (classes.size() != 1 || values.size() != 1) return usage();
        const int banId = toId(classes[0]);
        // The class must be a row in ban. The value is handed to setCap as text, and the number
        // setCap reports is printed, with 0 shown as kAutomatic.
        if (banId <= 0 ||
            db.scalar(QStringLiteral("select banid from ban where banid=?"), {banId}).isNull()) {
            err(QStringLiteral("找不到班级：") + classes[0]);
            return kExitFailed;
        }
        const int stored = caps::setCap(db, banId, values[0]);
        out(QStringLiteral("预设人数：") + (stored == 0 ? caps::kAutomatic : QString::number(stored)));
        return kExitOk;
    }
    if (sub == QLatin1String("ungroup")) {
        // The group number must be a positive integer and must have rows in tong before the group
        // is deleted.
        if (groups.size() != 1 || toId(groups[0]) <= 0) return usage();
        const int z = toId(groups[0]);
        if (db.scalarInt(QStringLiteral("select count(*) from tong where z=?"), {z}) == 0) {
            err(QStringLiteral("找不到组：") + groups[0]);
            return kExitFailed;
        }
        presets::deleteGroup(db, z);
        out(QStringLiteral("已删除组 %1").arg(z));
        return kExitOk;
    }
    if (sub == QLatin1String("together") || sub == QLatin1String("apart")) {
        presets::GroupDraft draft;
        // Each --student must be an in-school student, since the default state test applies here.
        // draft.add may refuse a member with a message, and that refusal ends the command before
        // anything is written.
        for (const QString& s : students) {
            QString grade;
            const int id = toId(s);
            if (id <= 0 || !inSchoolStudent(db, id, &grade)) {
                err(QStringLiteral("找不到在校学生：") + s);
                return kExitFailed;
            }
            const QString refusal = draft.add(id, grade);
            if (!refusal.isEmpty()) {
                err(refusal);
                return kExitFailed;
            }
        }
        // The group is created only after every member has passed, so any refusal leaves no
        // partial group. createGroup returns the new group's number, which is printed.
        if (!draft.canCreate()) {
            err(QStringLiteral("一组至少需要两名不同的学生"));
            return kExitFailed;
        }
        const int z = presets::createGroup(
            db, sub == QLatin1String("together") ? presets::GroupKind::Together : presets::GroupKind::Apart,
            draft.members());
        out(QStringLiteral("已建立组 %1").arg(z));
        return kExitOk;
    }

    // Presets of one student.
    if (students.size() != 1) return usage();
    // Only assign, exclude, hold, unassign, unexclude and unhold reach this point.
    const int stuId = toId(students[0]);
    // The un- subcommands accept a student in any state, so presets of a deleted student can still
    // be cleared. The others need an in-school student.
    const bool clearing = sub.startsWith(QLatin1String("un"));
    if (stuId <= 0 || !inSchoolStudent(db, stuId, nullptr, clearing)) {
        err(QStringLiteral("找不到在校学生：") + students[0]);
        return kExitFailed;
    }
    if (sub == QLatin1String("assign") || sub == QLatin1String("exclude")) {
        if (classes.size() != 1) return usage();
        const int banId = toId(classes[0]);
        // Only the classes of the student's own grade are offered.
        bool ownGrade = false;
        // ownGrade becomes true only when the given id is among the classes classChoices offers
        // this student. A non-numeric --class gives 0, which is refused as well.
        for (const presets::ClassChoice& c : presets::classChoices(db, stuId)) ownGrade |= c.banId == banId;
        if (banId <= 0 || !ownGrade) {
            err(QStringLiteral("班级 %1 不是该学生所在年级的班级").arg(classes[0]));
            return kExitFailed;
        }
        if (sub == QLatin1String("assign"))
            presets::setPreAssignment(db, stuId, banId);
        else
            presets::setExclusion(db, stuId, banId);
    } else if (sub == QLatin1String("hold")) {
        presets::setHoldBack(db, stuId);
    } else if (sub == QLatin1String("unassign")) {
        presets::clearPreAssignment(db, stuId);
    } else if (sub == QLatin1String("unexclude")) {
        presets::clearExclusion(db, stuId);
    } else {
        // Only unhold reaches this branch, because the subcommand was checked against the known
        // list earlier.
        presets::clearHoldBack(db, stuId);
    }
    out(QStringLiteral("已保存"));
    return kExitOk;
}

// Registers preset with its help line and description. runPreset gets the arguments that follow
// the command name, starting with FILE.
const Registrar registrar{
    {QStringLiteral("preset"),
     QStringLiteral(
         "preset FILE list | assign|exclude --student ID --class CLASSID | hold --student ID |\n"
         "       unassign|unexclude|unhold --student ID | together|apart --student ID --student ID ... |\n"
         "       ungroup --group Z | cap --class CLASSID --value N | clear-caps"),
     QStringLiteral("分班预设：预分班、不分到某班、暂不分班、同班组、不同班组（组号为最大组号+1，不重排）、"
                    "班级人数上限（非整数存为0=自动）"),
     runPreset},
};

}  // namespace
}  // namespace qhfb::cli
