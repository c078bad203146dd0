// qhfb item: the information items (division factors) of a task file.
#include "cli/Command.h"
#include "cli/OpenTask.h"
#include "common/ScriptedPrompts.h"
#include "division/Factors.h"
#include "taskstore/Database.h"

namespace qhfb::cli {
namespace {

// Printed with exit code 2 by usage() whenever the subcommand or its options do not fit.
const QString kUsage = QStringLiteral(
    "用法: qhfb item FILE list\n"
    "      qhfb item FILE add --name 名称 --type score|text --count yes|no\n"
    "      qhfb item FILE up|down|count|nocount --item 名称或编号\n"
    "      qhfb item FILE mode --item 名称或编号 --to score|text [--yes]\n"
    "      qhfb item FILE delete --item 名称或编号 --yes");

int usage() {
    err(kUsage);
    return kExitUsage;
}

// The item named by its name, else by its number; 0 when there is none (fixed items excluded).
int findItem(Database& db, const QString& key) {
    // The name is tried first, so an item whose name is a number wins over the item with that
    // number, e.g. key "5".
    const QVariant byName = db.scalar(QStringLiteral("select Fid from F where FName=? and Fid>2"), {key});
    if (!byName.isNull()) return byName.toInt();
    bool ok = false;
    const int fid = key.toInt(&ok);
    // A numeric key must be above 2 and name an existing Fid; any other key gives 0.
    if (ok && fid > 2 && !db.scalar(QStringLiteral("select Fid from F where Fid=?"), {fid}).isNull())
        return fid;
    return 0;
}

void listItems(Database& db) {
    out(QStringLiteral("编号\t信息项\t类型\t优先顺序"));
    // One tab-separated row per item, in the order factorList returns.
    for (const factors::FactorRow& row : factors::factorList(db))
        out(QStringLiteral("%1\t%2\t%3\t%4").arg(row.fid).arg(row.name, row.kindText, row.priorityText));
}

// Shows what the operation told the user.
void showPrompts(const ScriptedPrompts& prompts) {
    // Prompts go to stderr, since they explain a failure.
    for (const QString& text : prompts.shown) err(text);
}

int runItem(const QStringList& input) {
    QStringList args = input;
    // Every option is taken before the subcommand is known, so options that the subcommand does
    // not use are silently dropped.
    const QStringList names = takeOption(args, QStringLiteral("--name"));
    const QStringList types = takeOption(args, QStringLiteral("--type"));
    const QStringList counts = takeOption(args, QStringLiteral("--count"));
    const QStringList items = takeOption(args, QStringLiteral("--item"));
    const QStringList modes = takeOption(args, QStringLiteral("--to"));
    const bool yes = takeFlag(args, QStringLiteral("--yes"));
    // Exactly the file and the subcommand may remain after the options are taken.
    if (args.size() != 2) return usage();
    const QString sub = args[1];
    static const QStringList known{"list", "add", "up", "down", "count", "nocount", "mode", "delete"};
    if (!known.contains(sub)) return usage();

    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    Database& db = task.db();
    if (sub == QLatin1String("list")) {
        listItems(db);
        return kExitOk;
    }
    ScriptedPrompts prompts;
    if (sub == QLatin1String("add")) {
        factors::NewItem item;
        item.name = names.value(0);
        const QString type = types.value(0);
        // An unknown or missing type becomes mode 0 and an unknown --count becomes -1; addItem
        // decides whether these are acceptable, and a returned fid of 0 means failure.
        item.mode = type == QLatin1String("score")  ? factors::kModeScore
                    : type == QLatin1String("text") ? factors::kModeText
                                                    : 0;
        const QString count = counts.value(0);
        item.counts = count == QLatin1String("yes") ? 1 : count == QLatin1String("no") ? 0 : -1;
        const int fid = factors::addItem(db, prompts, item);
        if (fid == 0) {
            showPrompts(prompts);
            return kExitFailed;
        }
        out(QStringLiteral("已添加信息项 %1（编号 %2）").arg(item.name).arg(fid));
        return kExitOk;
    }

    // Every subcommand other than list and add needs exactly one --item.
    if (items.size() != 1) return usage();
    const int fid = findItem(db, items[0]);
    if (fid == 0) {
        err(QStringLiteral("找不到信息项：") + items[0]);
        return kExitFailed;
    }
    bool changed = false;
    if (sub == QLatin1String("up")) {
        changed = factors::raiseItem(db, fid);
    } else if (sub == QLatin1String("down")) {
        changed = factors::lowerItem(db, fid);
    } else if (sub == QLatin1String("count")) {
        changed = factors::countItem(db, fid);
    } else if (sub == QLatin1String("nocount")) {
        changed = factors::stopCountingItem(db, fid);
    } else if (sub == QLatin1String("mode")) {
        const QString to = modes.value(0);
        const int mode = to == QLatin1String("score")  ? factors::kModeScore
                         : to == QLatin1String("text") ? factors::kModeText
                                                       : 0;
        if (mode == 0) return usage();
        // --yes answers the conversion question Yes; a declined conversion prints its prompts and
        // a hint to add --yes.
        if (yes) prompts.answers = {Prompts::Answer::Yes};
        const factors::ModeChange r = factors::setFieldMode(db, prompts, fid, mode);
        if (r == factors::ModeChange::Declined) {
            showPrompts(prompts);
            err(QStringLiteral("未转换（加 --yes 强制转换）"));
            return kExitFailed;
        }
        // A mode change that is neither Declined nor Changed is reported as 无变化.
        changed = r == factors::ModeChange::Changed;
    } else {  // delete
        // --yes answers the delete confirmation Ok.
        if (yes) prompts.answers = {Prompts::Answer::Ok};
        changed = factors::deleteItem(db, prompts, fid);
        if (!changed) {
            // With --yes, or when no prompt was shown, a failed delete means the item cannot be
            // deleted; otherwise it asks for --yes.
            if (!yes) showPrompts(prompts);
            err(yes || prompts.shown.isEmpty() ? QStringLiteral("该信息项不能删除")
                                               : QStringLiteral("未删除（加 --yes 确认删除）"));
            return kExitFailed;
        }
    }
    // After every item change, its status line is printed followed by the refreshed list.
    out(changed ? QStringLiteral("已修改") : QStringLiteral("无变化"));
    listItems(db);
    return kExitOk;
}

const Registrar registrar{
    {QStringLiteral("item"),
     QStringLiteral(
         "item FILE list | add --name 名称 --type score|text --count yes|no |\n"
         "       up|down|count|nocount|delete --item 名称或编号 [--yes] | mode --item 名称或编号 --to "
         "score|text [--yes]"),
     QStringLiteral("分班因素：列出、新增、删除（--yes 确认）、提高/降低优先度、影响/不影响分班、"
                    "分数与文字互转（有非数字数据时须 --yes）"),
     runItem},
};

}  // namespace
}  // namespace qhfb::cli
