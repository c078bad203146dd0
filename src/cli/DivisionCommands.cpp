// qhfb divide: automatic division of grades, with a replayable random source.
#include <QFileInfo>

#include "cli/Command.h"
#include "cli/OpenTask.h"
#include "common/Prompts.h"
#include "division/DivisionRun.h"
#include "division/Fingerprint.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "stats/BalanceReport.h"
#include "taskstore/Database.h"

namespace qhfb::cli {
namespace {

// Printed when the opened task has no student table, before any division is tried.
const QString kNoStudents = QStringLiteral("没有学生数据");
// Printed with exit code 2 when the file argument is missing or extra, or when --seed or --draws
// is misused.
const QString kUsage =
    QStringLiteral("用法: qhfb divide FILE [--grade NAME]... [--seed N | --draws FILE] [--deep]");

// Messages of the division go to the terminal; questions take their default answer.
class TerminalPrompts : public Prompts {
public:
    // A non-empty title is joined to the text with ": "; an empty title prints the text alone.
    void message(const QString& title, const QString& text) override {
        out(title.isEmpty() ? text : title + QStringLiteral(": ") + text);
    }
    // Each question is printed and then answered with its default, so the division never waits for
    // input and the buttons are ignored.
    Answer ask(const QString& title, const QString& text, Buttons, Answer defaultAnswer) override {
        message(title, text);
        return defaultAnswer;
    }
    // Both file dialogs answer with an empty name, as if no file were chosen.
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    using Prompts::message;
};

// Always two decimals, e.g. 85.3 prints as "85.30".
QString number(double v) { return QString::number(v, 'f', 2); }

// One line per class of the grade: name, head count, averages of the counted scores, counts of
// each value of the counted gender and text items.
void printGrade(Database& db, int jiid, const QString& grade) {
    // Name and FMode of one counted item; mode 2 is averaged and every other mode is counted per
    // value.
    struct Item {
        QString name;
        int mode;
    };
    std::vector<Item> items;
    // Only items with R strictly between 0 and 9999 and FMode 1, 2 or 3 are listed, ordered by R
    // and then Fid, so the columns keep that order on every line.
    for (Query q =
             db.query(QStringLiteral("select FName, FMode from F where R>0 and R<9999 and FMode in (1,2,3) "
                                     "order by R, Fid"));
         q.next();)
        items.push_back({q.text(0), q.intValue(1)});
    out(grade);
    // Every per-class query shares this tail: students of the class and grade whose state is 0 or
    // null.
    const QString where =
        QStringLiteral(" from stu where banId=? and 年级=? and ((state=0) or (state is null))");
    // Classes of the grade in banid order, one output line each.
    for (Query b =
             db.query(QStringLiteral("select banid, banName from ban where jiid=? order by banid"), {jiid});
         b.next();) {
        const int ban = b.intValue(0);
        QString line = QStringLiteral("  %1  人数 %2")
                           .arg(b.text(1))
                           .arg(db.scalarInt(QStringLiteral("select count(*)") + where, {ban, grade}));
        for (const Item& it : items) {
            const QString col = quoteId(it.name);
            // Stored scores are divided by 10 before printing, e.g. an average of 853 prints as
            // "85.30"; a class with no scores gets "-".
            if (it.mode == 2) {
                const QVariant avg =
                    db.scalar(QStringLiteral("select avg(%1)").arg(col) + where, {ban, grade});
                line += QStringLiteral("  %1 %2").arg(
                    it.name, avg.isNull() ? QStringLiteral("-") : number(avg.toDouble() / 10));
                continue;
            }
            // Each distinct value is counted in column order, e.g. "男:20 女:21"; an empty value is
            // shown as "(空)".
            QStringList counts;
            for (Query v = db.query(QStringLiteral("select %1, count(*)").arg(col) + where +
                                        QStringLiteral(" group by %1 order by %1").arg(col),
                                    {ban, grade});
                 v.next();)
                counts << QStringLiteral("%1:%2")
                              .arg(v.text(0).isEmpty() ? QStringLiteral("(空)") : v.text(0))
                              .arg(v.intValue(1));
            line += QStringLiteral("  %1 %2").arg(it.name, counts.join(QLatin1Char(' ')));
        }
        out(line);
    }
}

// Parses the options, picks the random source, opens the task, divides the chosen grades and
// prints each divided grade's report; the seed line is printed before the division runs.
int runDivide(const QStringList& arguments) {
    QStringList args = arguments;
    const QStringList gradeNames = takeOption(args, QStringLiteral("--grade"));
    const QStringList seeds = takeOption(args, QStringLiteral("--seed"));
    const QStringList draws = takeOption(args, QStringLiteral("--draws"));
    RunOptions options;
    options.deep = takeFlag(args, QStringLiteral("--deep"));
    // Exactly one positional argument, the task file, is allowed; --seed and --draws may each
    // appear once but not together.
    if (args.size() != 1 || seeds.size() > 1 || draws.size() > 1 || (!seeds.isEmpty() && !draws.isEmpty())) {
        err(kUsage);
        return kExitUsage;
    }
    std::unique_ptr<RandomSource> random;
    if (!seeds.isEmpty()) {
        std::uint64_t seed = 0;
        // parseSeed has already printed what is wrong with the text, so only the exit code is
        // returned here.
        if (!parseSeed(seeds[0], &seed)) return kExitUsage;
        random = std::make_unique<SeededRandom>(seed);
    } else if (!draws.isEmpty()) {
        std::vector<std::uint64_t> values;
        QString error;
        // A draws file that cannot be read gives exit code 1, not 2, with the reader's message.
        if (!ListedDraws::readFile(draws[0], values, error)) {
            err(error);
            return kExitFailed;
        }
        // The values are moved into the source together with the absolute path of the draws file.
        random = std::make_unique<ListedDraws>(std::move(values), QFileInfo(draws[0]).absoluteFilePath());
    } else {
        // Without --seed or --draws a fresh seed is used; it is printed below so the run can still
        // be replayed.
        random = std::make_unique<SeededRandom>(SeededRandom::freshSeed());
    }

    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    if (!task.store().hasStudentTable()) {
        err(kNoStudents);
        return kExitFailed;
    }
    Database& db = task.db();
    WorkingSet ws;
    // The whole working set is loaded before the grade names are resolved against it.
    ws.loadAll(db);
    std::vector<int> chosen;
    // chosenGrades turns the --grade names into grade ids; on failure the command stops with exit
    // code 1 before anything is divided.
    if (!chosenGrades(ws, gradeNames, &chosen)) return kExitFailed;
    // The line that lets this division be replayed.
    out(random->describe() + (options.deep ? kDeepNote : QString()));
    TerminalPrompts prompts;
    // The terminal prompts answer every question of the division with its default.
    const RunResult result = runDivision(ws, db, chosen, *random, &prompts, {}, options);
    out(fingerprintLine(result.fingerprint));
    // For each divided grade: the class lines, then its balance lines, then only the unmet presets
    // whose jiId is that grade.
    for (int j : result.divided) {
        printGrade(db, j, ws.jiName[j]);
        for (const GradeBalance& b : balanceReportOf(db, {j}, &ws))
            for (const QString& line : balanceLines(b)) out(line);
        for (const UnmetPreset& u : result.unmet)
            if (u.jiId == j) out(u.text);
    }
    // Grades with no students to divide get one line each after all the divided grades.
    for (int j : result.empty) out(ws.jiName[j] + QStringLiteral("：没有要分班的学生"));
    // Unmet presets and empty grades still exit 0; only a refused grade makes the exit code 1.
    return result.refused.empty() ? kExitOk : kExitFailed;
}

// Registers the divide command when this file's statics are initialised.
const Registrar registrar{
    {QStringLiteral("divide"),
     QStringLiteral("divide FILE [--grade NAME]... [--seed N | --draws FILE] [--deep]"),
     QStringLiteral(
         "自动分班（不指定年级时按编号分全部年级）。先打印随机种子，用 --seed N 可重放同一次分班；"
         "再打印所分数据的指纹（见 fingerprint，可用 verify 核验）；"
         "--draws FILE 从文件读取随机数（空白分隔的非负整数，每次在 1..n 中抽取时取下一个数 x，得 "
         "1 + x mod n，用完后从头再用）。--deep 深度均衡：分完后再在同年级各班之间一对一交换学生，"
         "先使性别、文字项目各取值、各分数项目有分的人数及其年级前10%、前20%、后10%的人数在各班之间相差"
         "不超过 1，再使各班平均分更接近"
         "（不动有预设或分组的学生，不让同名学生同班，各班人数不变；同一种子加 --deep 可重放，"
         "种子行注明“（深度均衡）”）。每个分好的年级每班一行：人数、计入分班的各分数平均分、"
         "性别和文字项目每个值的人数，其后一行“均衡度”和一行“分数层”（见 "
         "summary），再后每条未能满足的预设一行“未满足 …”（如“未满足 初一: 不同班 张三、李四 同在 "
         "3班”；退出码仍为 0）。有年级因班级预设人数上限太小未分时退出码为 1"),
     runDivide},
};

}  // namespace
}  // namespace qhfb::cli
