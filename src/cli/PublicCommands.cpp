// qhfb fingerprint / verify / publish: a public division that anyone can check.
#include <QFileInfo>
#include <cstdio>

#include "cli/Command.h"
#include "cli/OpenTask.h"
#include "division/Fingerprint.h"
#include "division/RandomSource.h"
#include "division/Replay.h"
#include "division/WorkingSet.h"
#include "printing/PublicationPrint.h"
#include "stats/Publication.h"
#include "stats/StatTable.h"
#include "taskstore/Database.h"

namespace qhfb::cli {
namespace {

const QString kNoStudents = QStringLiteral("没有学生数据");
const QString kUsageFingerprint = QStringLiteral("用法: qhfb fingerprint FILE [--grade NAME]... [--deep] [--text]");
const QString kUsageVerify =
    QStringLiteral("用法: qhfb verify FILE --seed N [--deep] [--grade NAME]... [--fingerprint X]");
const QString kUsagePublish =
    QStringLiteral("用法: qhfb publish FILE --out 文件.pdf|文件.htm [--grade NAME]... [--mask]");
const QString kSame = QStringLiteral("一致");

// Opens a copy of the file, loads its working set and finds the grades named by --grade; false after
// saying why not.
bool openForReading(OpenTask& task, const QString& file, const QStringList& gradeNames, WorkingSet& ws,
                    std::vector<int>* grades) {
    // Each command here works on a copy, so the task file itself is not written. A file without a
    // student table is refused before the working set is loaded.
    if (!task.openCopy(file)) return false;
    if (!task.store().hasStudentTable()) {
        err(kNoStudents);
        return false;
    }
    ws.loadAll(task.db());
    return chosenGrades(ws, gradeNames, grades);
}

int runFingerprint(const QStringList& arguments) {
    QStringList args = arguments;
    const QStringList grades = takeOption(args, QStringLiteral("--grade"));
    const bool deep = takeFlag(args, QStringLiteral("--deep"));
    const bool text = takeFlag(args, QStringLiteral("--text"));
    if (args.size() != 1) {
        err(kUsageFingerprint);
        return kExitUsage;
    }
    OpenTask task;
    WorkingSet ws;
    std::vector<int> chosen;
    if (!openForReading(task, args[0], grades, ws, &chosen)) return kExitFailed;
    // The deep flag is passed into the canonical text, so the same file gives a different text
    // with and without --deep.
    const QString canonical = divisionInputText(ws, task.db(), chosen, deep);
    const QString hex = fingerprintOfText(canonical);
    if (text) {
        // With --text, the canonical text goes to stdout as raw UTF-8 bytes through fwrite, before
        // the fingerprint lines and with nothing added. The last line printed is then always the
        // bare hex.
        const QByteArray b = canonical.toUtf8();
        std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    }
    out(fingerprintLine(hex));
    out(hex);
    return kExitOk;
}

int runVerify(const QStringList& arguments) {
    QStringList args = arguments;
    const QStringList grades = takeOption(args, QStringLiteral("--grade"));
    const QStringList seeds = takeOption(args, QStringLiteral("--seed"));
    const QStringList fingerprints = takeOption(args, QStringLiteral("--fingerprint"));
    RunOptions options;
    options.deep = takeFlag(args, QStringLiteral("--deep"));
    // The command needs exactly one file and one --seed, and at most one --fingerprint.
    if (args.size() != 1 || seeds.size() != 1 || fingerprints.size() > 1) {
        err(kUsageVerify);
        return kExitUsage;
    }
    std::uint64_t seed = 0;
    if (!parseSeed(seeds[0], &seed)) return kExitUsage;

    // Everything happens on a copy in a scratch folder: the task file is only read.
    OpenTask task;
    WorkingSet ws;
    std::vector<int> chosen;
    if (!openForReading(task, args[0], grades, ws, &chosen)) return kExitFailed;
    Database& db = task.db();
    // The fingerprint is taken from the loaded data before the replay runs.
    const QString hex = fingerprintOfText(divisionInputText(ws, db, chosen, options.deep));
    out(seedLine(seed, options.deep));
    out(fingerprintLine(hex));
    // The given value is compared by fingerprintMatches against the full hex. On a mismatch the
    // message shows the short form and nothing is replayed.
    if (!fingerprints.isEmpty() && !fingerprintMatches(fingerprints[0], hex)) {
        err(QStringLiteral("数据指纹不符：给出的是 %1，文件中的数据的指纹是 %2。分班所依据的数据（学生、成绩、"
                           "分班因素、预设或年级）已经改变，或年级、深度均衡与那次分班不同，无法按这个种子核验。")
                .arg(fingerprints[0], shortFingerprint(hex)));
        return kExitFailed;
    }
    if (!fingerprints.isEmpty()) out(QStringLiteral("数据指纹相符"));
    SeededRandom random(seed);
    RunResult run;
    // replayAndCompare fills run and returns one ClassChange for each student whose replayed class
    // differs from the class in the file.
    const std::vector<ClassChange> changes = replayAndCompare(ws, db, chosen, random, options, &run);
    if (!run.refused.empty()) {
        QStringList names;
        // Refused grades are jiids, so they are mapped to names through jiName for the message.
        for (const int j : run.refused) names << ws.jiName[static_cast<size_t>(j)];
        err(names.join(QLatin1Char(' ')) +
            QStringLiteral(" 学生数比各班预设人数总和多，按这个种子也分不了班，无法核验。"));
        return kExitFailed;
    }
    if (changes.empty()) {
        out(kSame);
        return kExitOk;
    }
    out(QStringLiteral("以下 %1 名学生的班级与按这个种子分班的结果不同：").arg(changes.size()));
    StatTable t;
    for (const char* title : {"姓名", "年级", "文件中的班级", "按种子分班"}) t.addColumn(QString::fromUtf8(title));
    for (const ClassChange& c : changes) {
        t.rows.push_back({c.name, c.grade, c.inFile, c.replayed});
        // A 0 is pushed to rowGrade for every row, keeping rowGrade as long as rows.
        t.rowGrade.push_back(0);
    }
    out(toAlignedText(t));
    // Any difference exits with failure, so exit 0 means every student matched.
    return kExitFailed;
}

int runPublish(const QStringList& arguments) {
    QStringList args = arguments;
    const QStringList grades = takeOption(args, QStringLiteral("--grade"));
    const QStringList outs = takeOption(args, QStringLiteral("--out"));
    const bool mask = takeFlag(args, QStringLiteral("--mask"));
    if (args.size() != 1 || outs.size() != 1) {
        err(kUsagePublish);
        return kExitUsage;
    }
    // The suffix is lowercased, so .PDF, .htm and .HTML are all accepted. Anything else is a usage
    // error before the file is opened.
    const QString suffix = QFileInfo(outs[0]).suffix().toLower();
    const bool pdf = suffix == QLatin1String("pdf");
    if (!pdf && suffix != QLatin1String("htm") && suffix != QLatin1String("html")) {
        err(QStringLiteral("输出文件须为 .pdf 或 .htm: ") + outs[0]);
        return kExitUsage;
    }
    OpenTask task;
    WorkingSet ws;
    std::vector<int> chosen;
    if (!openForReading(task, args[0], grades, ws, &chosen)) return kExitFailed;
    const Publication pub = publicationOf(task.db(), chosen, mask);
    const QString path = QFileInfo(outs[0]).absoluteFilePath();
    QString error;
    const bool ok =
        pdf ? printing::writePublicationPdf(pub, path, &error) : writePublicationHtml(pub, path, &error);
    if (!ok) {
        err(error);
        return kExitFailed;
    }
    out(QStringLiteral("已导出分班公示: ") + path);
    return kExitOk;
}

const Registrar registrar{
    {QStringLiteral("fingerprint"), QStringLiteral("fingerprint FILE [--grade NAME]... [--deep] [--text]"),
     QStringLiteral("打印分班所依据数据的指纹（SHA-256）：所选年级（不指定时为全部年级）的班级与人数上限、"
                    "在校学生的姓名和计入分班的各项目值、分班因素及其顺序、预设、深度均衡开关和分班规则版本。"
                    "分班不改变它，分班前后都可计算；--text 同时打印参与计算的全文"),
     runFingerprint},
    {QStringLiteral("verify"),
     QStringLiteral("verify FILE --seed N [--deep] [--grade NAME]... [--fingerprint X]"),
     QStringLiteral("核验公开分班：在临时副本上用同一种子重新分班，逐个比较学生的班级。全部相同时打印“一致”，"
                    "退出码 0；否则列出每个班级不同的学生（姓名、文件中的班级、按种子分班的班级），退出码 1。"
                    "给出 --fingerprint（完整值或前 16 位）时先核对数据指纹，不符则拒绝核验。任务文件不会被改动"),
     runVerify},
    {QStringLiteral("publish"), QStringLiteral("publish FILE --out 文件.pdf|文件.htm [--grade NAME]... [--mask]"),
     QStringLiteral("导出分班公示：每个年级每班的学生姓名（不含成绩等其他信息），每页注明年级、日期、随机种子、"
                    "是否深度均衡和数据指纹；--mask 隐去姓名中间的字（张*明、欧阳*华、张*）"),
     runPublish, true},
};

}  // namespace
}  // namespace qhfb::cli
