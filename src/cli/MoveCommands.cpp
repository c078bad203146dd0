// qhfb move: move one student by hand, alone or one for one with the best partner, or take the last
// hand move back.
#include "cli/Command.h"
#include "cli/OpenTask.h"
#include "common/ScriptedPrompts.h"
#include "division/BalanceState.h"
#include "division/ManualMove.h"
#include "division/MoveJournal.h"
#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb::cli {
namespace {

// Printed with exit code 2 by usage() when the arguments do not fit either form.
const QString kUsage = QStringLiteral(
    "用法: qhfb move FILE --student 学生编号 --to 班级编号 [--swap] [--force]\n"
    "      qhfb move --undo FILE");

int usage() {
    err(kUsage);
    return kExitUsage;
}

// Takes the last move, swap or batch of moves back; prints what it restores.
int runUndo(const QString& file) {
    OpenTask task;
    if (!task.open(file)) return kExitFailed;
    ScriptedPrompts prompts;  // the question of what is undone is answered OK
    const QList<int> restored = moves::undoLastStep(task.db(), prompts);
    if (restored.isEmpty()) {
        for (const QString& shown : prompts.shown) err(shown);
        return kExitFailed;
    }
    for (const QString& shown : prompts.shown) out(shown);
    out(moves::kUndone);
    return kExitOk;
}

int runMove(const QStringList& input) {
    QStringList args = input;
    // --undo is checked before anything else and needs exactly the file argument.
    if (takeFlag(args, QStringLiteral("--undo"))) return args.size() == 1 ? runUndo(args[0]) : usage();
    const QStringList students = takeOption(args, QStringLiteral("--student"));
    const QStringList targets = takeOption(args, QStringLiteral("--to"));
    const bool swap = takeFlag(args, QStringLiteral("--swap"));
    const bool force = takeFlag(args, QStringLiteral("--force"));
    if (args.size() != 1 || students.size() != 1 || targets.size() != 1) return usage();
    bool ok1 = false, ok2 = false;
    // Both ids must parse as integers, else this is a usage error.
    const int stuId = students[0].toInt(&ok1);
    const int toBan = targets[0].toInt(&ok2);
    if (!ok1 || !ok2) return usage();

    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    Database& db = task.db();
    WorkingSet ws;
    ws.loadAll(db);
    // The student must exist in the loaded working set before its class is read.
    if (!ws.isStudent(stuId)) {
        err(QStringLiteral("找不到学生：") + students[0]);
        return kExitFailed;
    }
    // The current class comes from the stu table and is handed to the move as its starting class.
    const int fromBan = db.scalarInt(QStringLiteral("select banId from stu where stuId=?"), {stuId});
    BalanceState state(ws, db);
    moves::ManualMove move(db, ws, state, stuId, fromBan);
    // Only the classes the move offers as targets are accepted.
    if (!move.targetClasses().contains(toBan)) {
        err(QStringLiteral("班级 %1 不是该学生所在年级的其他班级").arg(targets[0]));
        return kExitFailed;
    }
    // A non-empty warning stops the move unless --force is given.
    const QString warning = move.warningFor(toBan);
    if (!warning.isEmpty() && !force) {
        err(warning.trimmed());
        err(QStringLiteral("未调整（加 --force 强制调换）"));
        return kExitFailed;
    }
    ScriptedPrompts prompts;  // the confirmation is answered by --force
    prompts.answers = {Prompts::Answer::Ok};
    // The heading is built before moving, from the class the student is leaving, followed by the
    // target's name.
    const QString heading = moves::moveHeading(ws, stuId, move.fromBan()) + ws.banName[toBan];
    if (!swap) {
        move.moveAlone(prompts, toBan);
        out(heading);
        return kExitOk;
    }
    // A fromBan below 1 means the student has no class yet, so there is no class to send a partner
    // to.
    if (move.fromBan() < 1) {
        err(QStringLiteral("该学生尚未分班，只能单独前往（不加 --swap）"));
        return kExitFailed;
    }
    int partner = 0;
    // exchange picks the partner and reports it through partner; false means no suitable partner
    // was found.
    if (!move.exchange(prompts, toBan, &partner)) {
        err(moves::kNoPartner);
        err(moves::kNoPartnerHint);
        return kExitFailed;
    }
    out(heading);
    // The partner is reported as going to the class the student left.
    out(moves::partnerCaption(ws.stuName[partner]) +
        QStringLiteral("（%1 调至 %2）").arg(ws.stuName[partner], ws.banName[move.fromBan()]));
    return kExitOk;
}

const Registrar registrar{
    {QStringLiteral("move"),
     QStringLiteral("move FILE --student ID --to CLASSID [--swap] [--force] | move --undo FILE"),
     QStringLiteral("手工调班：单独前往，或加 --swap 与目标班最合适的学生一换一；违反预设时须加 --force；"
                    "--undo 撤销最近一次调班（上次分班以来的调班可逐次撤销）"),
     runMove},
};

}  // namespace
}  // namespace qhfb::cli
