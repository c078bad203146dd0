/*
 * Carries out grade (ji) and class (ban) edits on the task database without any widgets. Renames
 * check the new name, refuse duplicates and names containing kUnnamed, and report back through an
 * Outcome. Creation inserts rows with placeholder names. Deletion checks the stu table for
 * students, asks through Prompts and then removes rows. Students are tied to grades by the name in
 * stu.年级 but to classes by banid, so a grade rename rewrites student rows and grade-wide counts
 * look the name up first.
 */
#include "shell/main/ClassTreeRules.h"

#include "common/Prompts.h"
#include "common/TextHelpers.h"
#include "taskstore/Database.h"
#include "taskstore/Schema.h"
#include "taskstore/TaskStore.h"

namespace qhfb::treerules {

QString gradeNameTaken(const QString& name) {
    return QStringLiteral("已经有一个“") + name + QStringLiteral("”，年级名称不能重复。");
}
QString classNameTaken(const QString& name) {
    return QStringLiteral("已级有一个班级“") + name + QStringLiteral("”，同年级班级名称不能重复");
}
// With a count of 1 the message names the only student; otherwise it names the first one (lowest
// stuId, from delBan) and gives the total.
QString classHasStudents(const QString& firstName, int count) {
    if (count == 1) return QStringLiteral("该班级有1个学生“") + firstName + QStringLiteral("”，不能删除！");
    return QStringLiteral("该班级有“") + firstName + QStringLiteral("”等") + QString::number(count) +
           QStringLiteral("人，不能删除！");
}
QString gradeHasStudents(int count) {
    return QStringLiteral("该年级中还有") + QString::number(count) + QStringLiteral("人，不能删除！");
}

// Both renames compare and store the cut name. So a long entry whose first schema::kNameWidth
// characters equal the current name counts as unchanged.
QString cutName(const QString& name) { return leftChars(name, schema::kNameWidth); }

Outcome renameGrade(Database& db, bool hasStudentTable, int jiid, const QString& newName) {
    Outcome out;
    const QString name = cutName(newName);
    // The old name is needed for the student rewrite below; an unknown jiid converts to an empty
    // string.
    const QString old = db.scalar(QStringLiteral("select jiName from ji where jiid=?"), {jiid}).toString();
    // An empty name would leave the grade's students without a grade: keep the old one.
    if (name == old || name.trimmed().isEmpty()) return out;
    // Checked after the no-change test, so keeping a placeholder name unchanged returns quietly
    // with no message.
    if (name.contains(kUnnamed)) {
        out.message = kNoUnnamed;
        return out;
    }
    // Any grade row with this name refuses the rename. The grade itself cannot match here because
    // an unchanged name has already returned.
    if (db.scalar(QStringLiteral("select 1 from ji where jiName=?"), {name}).isValid()) {
        out.message = gradeNameTaken(name);
        return out;
    }
    // The grade row and every student carrying the old name change together, so students never
    // keep a grade name that no longer exists.
    Transaction tx(db);
    db.exec(QStringLiteral("update ji set jiName=? where jiid=?"), {name, jiid});
    if (hasStudentTable) db.exec(QStringLiteral("update stu set 年级=? where 年级=?"), {name, old});
    tx.commit();
    out.changed = true;
    return out;
}

Outcome renameClass(Database& db, int banid, const QString& newName) {
    Outcome out;
    const QString name = cutName(newName);
    Query q = db.query(QStringLiteral("select banName,jiid from ban where banid=?"), {banid});
    // An unknown banid returns an unchanged Outcome with an empty message.
    if (!q.next()) return out;
    const QString old = q.text(0);
    const int jiid = q.intValue(1);
    if (name == old || name.trimmed().isEmpty()) return out;
    if (name.contains(kUnnamed)) {
        out.message = kNoUnnamed;
        return out;
    }
    // Class names need to be unique only inside their grade, and the class itself is excluded. A
    // name already used by a class of another grade passes.
    if (db.scalar(QStringLiteral("select 1 from ban where jiid=? and banid<>? and banName=?"),
                  {jiid, banid, name})
            .isValid()) {
        out.message = classNameTaken(name);
        return out;
    }
    // Students point at classes by banid, so unlike a grade rename no student row changes.
    db.exec(QStringLiteral("update ban set banName=? where banid=?"), {name, banid});
    out.changed = true;
    return out;
}

int newGrade(Database& db) {
    // Both inserts share one transaction, so a grade is never left without its first class.
    Transaction tx(db);
    const int jiid = nextId(db, QStringLiteral("ji"), QStringLiteral("jiid"));
    db.exec(QStringLiteral("insert into ji(jiid,jiName) values(?,?)"), {jiid, kUnnamedGrade});
    const int banid = nextId(db, QStringLiteral("ban"), QStringLiteral("banid"));
    db.exec(QStringLiteral("insert into ban(banid,jiid,banName,stuNum) values(?,?,?,0)"),
            {banid, jiid, kUnnamedClass});
    tx.commit();
    return jiid;
}

int newClass(Database& db, int jiid) {
    const int banid = nextId(db, QStringLiteral("ban"), QStringLiteral("banid"));
    db.exec(QStringLiteral("insert into ban(banid,jiid,banName,stuNum) values(?,?,?,0)"),
            {banid, jiid, kUnnamedClass});
    return banid;
}

namespace {
QString gradeName(Database& db, int jiid) {
    return db.scalar(QStringLiteral("select jiName from ji where jiid=?"), {jiid}).toString();
}
// Students are tied to grades by name, so counting needs the grade's name, not its jiid.
int studentsOfGrade(Database& db, const QString& grade) {
    return db.scalarInt(QStringLiteral("select count(*) from stu where 年级=?"), {grade});
}
void deleteGrade(Database& db, int jiid) {
    Transaction tx(db);
    db.exec(QStringLiteral("delete from ji where jiid=?"), {jiid});  // its classes go by the cascade
    renumberGrades(db);
    tx.commit();
}
}  // namespace

bool delBan(Database& db, bool hasStudentTable, int banid, Prompts& prompts) {
    const int jiid = db.scalarInt(QStringLiteral("select jiid from ban where banid=?"), {banid});
    // Counted before anything is deleted, so a result of 1 means this class is the grade's only
    // one.
    const int classesOfGrade = db.scalarInt(QStringLiteral("select count(*) from ban where jiid=?"), {jiid});
    if (hasStudentTable) {
        // In school and deleted students alike keep the class.
        QStringList names;
        for (Query q = db.query(QStringLiteral("select 姓名 from stu where banid=? order by stuId"), {banid});
             q.next();)
            names << q.text(0);
        if (!names.isEmpty()) {
            prompts.message(classHasStudents(names.first(), static_cast<int>(names.size())));
            return false;
        }
    }
    // Deleting a grade's only class deletes the grade too. The grade-wide student check and the
    // grade-level question come first.
    if (classesOfGrade <= 1) {
        if (hasStudentTable && studentsOfGrade(db, gradeName(db, jiid)) > 0) {
            prompts.message(kLastClassHasStudents);
            return false;
        }
        // Cancel is the default answer; anything but Ok deletes nothing.
        if (prompts.ask(kTitleDeleteGrade, kAskDeleteLastClass, Prompts::Buttons::OkCancel,
                        Prompts::Answer::Cancel) != Prompts::Answer::Ok)
            return false;
        deleteGrade(db, jiid);
        return true;
    }
    if (prompts.ask(kTitleDeleteClass, kAskDeleteClass, Prompts::Buttons::OkCancel,
                    Prompts::Answer::Cancel) != Prompts::Answer::Ok)
        return false;
    db.exec(QStringLiteral("delete from ban where banid=?"), {banid});
    return true;
}

bool delJi(Database& db, bool hasStudentTable, int jiid, Prompts& prompts) {
    if (hasStudentTable) {
        const int n = studentsOfGrade(db, gradeName(db, jiid));
        if (n > 0) {
            prompts.message(gradeHasStudents(n));
            return false;
        }
    }
    if (prompts.ask(kTitleDeleteClass, kAskDeleteGrade, Prompts::Buttons::OkCancel,
                    Prompts::Answer::Cancel) != Prompts::Answer::Ok)
        return false;
    deleteGrade(db, jiid);
    return true;
}

QHash<int, int> undividedCounts(Database& db, bool deleted) {
    QHash<int, int> counts;
    // Students with banid 0 or null have no class yet. deleted selects state 1; otherwise state 0
    // or null counts as in school.
    const QString sql =
        QStringLiteral(
            "select ji.jiid, count(stu.stuId) from stu left join ji on stu.年级 = ji.jiName where "
            "(stu.banid=0 or stu.banid is null) and ") +
        (deleted ? QStringLiteral("(state = 1)") : QStringLiteral("((state = 0) or (state is null))")) +
        QStringLiteral(" group by ji.jiid");
    for (Query q = db.query(sql); q.next();)
        if (!q.isNull(0)) counts.insert(q.intValue(0), q.intValue(1));
    return counts;
}

}  // namespace qhfb::treerules
