// qhfb new / info / recover: create a task file, describe one, save what a damaged one still holds.
#include <QDir>
#include <QFileInfo>

#include "cli/Command.h"
#include "cli/OpenTask.h"
#include "taskstore/Database.h"
#include "taskstore/Recovery.h"

namespace qhfb::cli {
namespace {

int runNew(const QStringList& args) {
    if (args.size() != 1) {
        err(QStringLiteral("用法: qhfb new FILE"));
        return kExitUsage;
    }
    TaskStore store;
    // The path is made absolute before the file is created. The store is closed right after
    // creation, and the path the result reports is printed.
    const NewFileResult r = store.newDataFile(QFileInfo(args[0]).absoluteFilePath());
    if (!r.ok) {
        err(r.message);
        return kExitFailed;
    }
    store.closeData();
    out(r.path);
    return kExitOk;
}

// Mode 0 shows no priority. Other modes append r, or 不影响 when r is 9999 or more. For example, mode
// 2 with r 3 gives "分数  3", and mode 1 with r 10000 gives "性别  不影响".
QString modeText(int mode, int r) {
    QString kind;
    switch (mode) {
        case 0:
            kind = QStringLiteral("固定");
            break;
        case 1:
            kind = QStringLiteral("性别");
            break;
        case 2:
            kind = QStringLiteral("分数");
            break;
        default:
            kind = QStringLiteral("其他文字");
            break;
    }
    const QString prio = mode == 0 ? QString() : r >= 9999 ? QStringLiteral("不影响") : QString::number(r);
    return prio.isEmpty() ? kind : kind + QStringLiteral("  ") + prio;
}

int runInfo(const QStringList& args) {
    if (args.size() != 1) {
        err(QStringLiteral("用法: qhfb info FILE"));
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    Database& db = task.db();
    const bool hasStu = task.store().hasStudentTable();

    out(QStringLiteral("年级与班级:"));
    // Each grade's classes are listed under it in banid order. A cap of 0 or less is shown as 自动.
    for (Query g = db.query(QStringLiteral("select jiid, jiName from ji order by jiid")); g.next();) {
        out(QStringLiteral("  [%1] %2").arg(g.intValue(0)).arg(g.text(1)));
        for (Query b = db.query(
                 QStringLiteral("select banid, banName, stuNum from ban where jiid=? order by banid"),
                 {g.intValue(0)});
             b.next();) {
            const int cap = b.intValue(2);
            out(QStringLiteral("      [%1] %2  人数: %3")
                    .arg(b.intValue(0))
                    .arg(b.text(1), cap > 0 ? QString::number(cap) : QStringLiteral("自动")));
        }
    }
    out(QStringLiteral("项目:"));
    for (Query f = db.query(QStringLiteral("select Fid, FName, FMode, R from F order by Fid")); f.next();)
        out(QStringLiteral("  [%1] %2  %3")
                .arg(f.intValue(0))
                .arg(f.text(1), modeText(f.intValue(2), f.intValue(3))));
    // Without a stu table, the student counts are skipped and the command still succeeds.
    if (!hasStu) {
        out(QStringLiteral("学生: 无"));
        return kExitOk;
    }
    // State 0 or null counts as in school and state 1 as deleted; rows with any other state are in
    // neither count. Undivided means in school with banId 0 or null.
    const int inSchool =
        db.scalarInt(QStringLiteral("select count(*) from stu where (state=0 or state is null)"));
    const int deleted = db.scalarInt(QStringLiteral("select count(*) from stu where state=1"));
    const int undivided = db.scalarInt(QStringLiteral(
        "select count(*) from stu where (state=0 or state is null) and (banId=0 or banId is null)"));
    out(QStringLiteral("学生: 在校 %1  已删除 %2  未分班 %3").arg(inSchool).arg(deleted).arg(undivided));
    return kExitOk;
}

int runRecover(const QStringList& args) {
    if (args.size() != 2) {
        err(QStringLiteral("用法: qhfb recover BAD.qhfb NEW.qhfb"));
        return kExitUsage;
    }
    const QString bad = QFileInfo(args[0]).absoluteFilePath();
    // A missing damaged file is treated as a usage error, not a failure.
    if (!QFileInfo(bad).isFile()) {
        err(QStringLiteral("文件不存在: ") + args[0]);
        return kExitUsage;
    }
    const taskfile::RecoverResult r =
        taskfile::recoverTaskFile(bad, QFileInfo(args[1]).absoluteFilePath(), QDir::tempPath());
    if (!r.ok) {
        err(r.message);
        return kExitFailed;
    }
    out(r.message);
    return kExitOk;
}

const Registrar registrar{
    {QStringLiteral("new"), QStringLiteral("new FILE"),
     QStringLiteral("新建分班数据文件（不会覆盖已有文件）"), runNew},
    {QStringLiteral("info"), QStringLiteral("info FILE"),
     QStringLiteral("列出年级、班级（含人数上限）、项目（类型与优先级）和学生人数"), runInfo},
    {QStringLiteral("recover"), QStringLiteral("recover BAD.qhfb NEW.qhfb"),
     QStringLiteral("把损坏的分班数据文件中还能读出的数据另存为新文件（原文件不变）"), runRecover},
};

}  // namespace
}  // namespace qhfb::cli
