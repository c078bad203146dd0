/*
 * Turns the table commands' options into a job, and the job into a statistics table for the
 * school, a grade or a class. takeTableJobArgs must run first: it takes --what, --out, --grade,
 * --class and --layer from the arguments and leaves only the file. tableOfJob then opens the task,
 * resolves the node through parseNode, checks for students and builds the table of the requested
 * kind. Errors are printed before false is returned.
 */
#include "cli/NodeOptions.h"

#include "cli/Command.h"
#include "cli/OpenTask.h"
#include "division/WorkingSet.h"
#include "stats/Export.h"
#include "stats/Summary.h"
#include "taskstore/Database.h"

namespace qhfb::cli {

// parseNode treats 0 as no grade of that name.
int gradeId(Database& db, const QString& name) {
    return db.scalarInt(QStringLiteral("select jiid from ji where jiName=?"), {name});
}

// Without --layer the layer is Top10; more than one value or an unknown value fails, and values
// are matched case-insensitively.
bool parseLayer(const QStringList& values, Layer* layer) {
    *layer = Layer::Top10;
    if (values.isEmpty()) return true;
    if (values.size() > 1) return false;
    const QString v = values.first().toLower();
    if (v == QLatin1String("top10"))
        *layer = Layer::Top10;
    else if (v == QLatin1String("top20"))
        *layer = Layer::Top20;
    else if (v == QLatin1String("bottom10"))
        *layer = Layer::Bottom10;
    else
        return false;
    return true;
}

// The node starts as the whole school; --grade and --class together count as one list, so two
// --grade values are rejected too.
bool parseNode(Database& db, const QStringList& grades, const QStringList& classes, TreeNode* node) {
    *node = TreeNode::school();
    if (grades.size() + classes.size() > 1) {
        err(QStringLiteral("--grade 与 --class 只能给出一个"));
        return false;
    }
    if (!grades.isEmpty()) {
        const int j = gradeId(db, grades.first());
        if (j == 0) {
            err(QStringLiteral("没有这个年级: ") + grades.first());
            return false;
        }
        *node = TreeNode::grade(j);
    } else if (!classes.isEmpty()) {
        bool ok = false;
        const int b = classes.first().toInt(&ok);
        // The class must be an integer banid present in the ban table.
        if (!ok || db.scalarInt(QStringLiteral("select count(*) from ban where banid=?"), {b}) == 0) {
            err(QStringLiteral("没有这个班级: ") + classes.first());
            return false;
        }
        *node = TreeNode::ofClass(b);
    }
    return true;
}

bool takeTableJobArgs(QStringList& args, const QString& usage, TableJobArgs* job) {
    static const QStringList kinds{QStringLiteral("students"), QStringLiteral("summary"),
                                   QStringLiteral("averages"), QStringLiteral("layers")};
    const QStringList what = takeOption(args, QStringLiteral("--what"));
    const QStringList outs = takeOption(args, QStringLiteral("--out"));
    job->grades = takeOption(args, QStringLiteral("--grade"));
    job->classes = takeOption(args, QStringLiteral("--class"));
    // Any of these failures prints the caller's usage text: a bad --layer, not exactly one file,
    // --what or --out, or an unknown --what.
    if (!parseLayer(takeOption(args, QStringLiteral("--layer")), &job->layer) || args.size() != 1 ||
        what.size() != 1 || outs.size() != 1 || !kinds.contains(what.first())) {
        err(usage);
        return false;
    }
    job->file = args.first();
    job->what = what.first();
    job->out = outs.first();
    return true;
}

bool tableOfJob(const TableJobArgs& job, OpenTask& task, TreeNode* node, StatTable* table) {
    if (!task.open(job.file)) return false;
    Database& db = task.db();
    const QString& kind = job.what;
    // The statistics tables list classes by grade: a grade narrows them, a single class cannot.
    if (kind != QLatin1String("students") && !job.classes.isEmpty()) {
        err(QStringLiteral("--class 只用于学生名单（--what students）；统计表可用 --grade 选年级"));
        return false;
    }
    if (!parseNode(db, job.grades, job.classes, node)) return false;
    if (!task.store().hasStudentTable()) {
        err(QStringLiteral("没有学生数据"));
        return false;
    }
    // The grade id is 0 when the node is the school, and every statistics table then covers all
    // grades.
    const int grade = node->kind == TreeNode::Grade ? node->id : 0;
    if (kind == QLatin1String("students")) {
        *table = studentList(db, *node);
    } else if (kind == QLatin1String("summary")) {
        // A grade node ticks just that grade; otherwise the whole school is summarised.
        const SummaryResult r =
            ReShowBd(db, grade > 0 ? SummaryMode::ticked({grade}) : SummaryMode::school());
        if (!r.ok) {
            err(QStringLiteral("无法统计：数据有误"));
            return false;
        }
        *table = r.table;
    } else if (kind == QLatin1String("averages")) {
        *table = creatPrintTj(db, grade);
    } else {
        // Only the layer table needs the working set, so it is loaded for that kind alone.
        WorkingSet ws;
        ws.loadAll(db);
        *table = creatPrintTj2(db, ws, job.layer, grade);
    }
    return true;
}

}  // namespace qhfb::cli
