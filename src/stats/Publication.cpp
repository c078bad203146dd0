/*
 * Builds the division publication list from the task database and renders it. publicationOf
 * gathers, for each chosen grade, its classes with their in-school students' names (masked on
 * request) and the run record and data fingerprint that let readers check the division.
 * publicationInfoLines turns one grade's run into the lines printed under its title, including a
 * verify command. publicationHtml lays every grade out as one escaped UTF-8 page, and
 * writePublicationHtml saves that page. The Publication value is the only thing passed between
 * these steps, so callers build it first and then render or write it.
 */
#include "stats/Publication.h"

#include <QFile>
#include <algorithm>

#include "division/Fingerprint.h"
#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

// Common two-character surnames; a name that starts with one keeps both characters.
const QStringList kCompoundSurnames = {
    QStringLiteral("欧阳"), QStringLiteral("司马"), QStringLiteral("上官"), QStringLiteral("诸葛"),
    QStringLiteral("东方"), QStringLiteral("皇甫"), QStringLiteral("尉迟"), QStringLiteral("公孙"),
    QStringLiteral("慕容"), QStringLiteral("长孙"), QStringLiteral("宇文"), QStringLiteral("司徒"),
    QStringLiteral("令狐"), QStringLiteral("夏侯"), QStringLiteral("轩辕"), QStringLiteral("端木"),
    QStringLiteral("独孤"), QStringLiteral("南宫"), QStringLiteral("西门"), QStringLiteral("百里"),
    QStringLiteral("呼延"), QStringLiteral("万俟"), QStringLiteral("闻人"), QStringLiteral("澹台"),
    QStringLiteral("公冶"), QStringLiteral("宗政"), QStringLiteral("濮阳"), QStringLiteral("太史"),
    QStringLiteral("申屠"), QStringLiteral("钟离"), QStringLiteral("赫连"), QStringLiteral("拓跋"),
    QStringLiteral("司空"), QStringLiteral("第五"), QStringLiteral("公羊"), QStringLiteral("左丘"),
    QStringLiteral("东郭"), QStringLiteral("鲜于"), QStringLiteral("闾丘"), QStringLiteral("子车"),
};

// Labels of the info lines; kGap joins the publication date and the division time on one line.
const QString kDateLabel = QStringLiteral("公示日期：");
const QString kDividedLabel = QStringLiteral("分班时间：");
const QString kNoSeed = QStringLiteral("随机种子：未记录");
const QString kFingerprintLabel = QStringLiteral("数据指纹：");
const QString kCheckLabel = QStringLiteral("核验：");
const QString kChanged = QStringLiteral("注意：分班之后数据已有改动，现在的数据指纹为 ");
const QString kGap = QStringLiteral("　");

// Quotes a grade name containing a space so the verify command keeps it as one argument: 高一 A
// becomes "高一 A", while names without spaces pass unchanged.
QString commandWord(const QString& word) {
    return word.contains(QLatin1Char(' ')) ? QLatin1Char('"') + word + QLatin1Char('"') : word;
}

// Every piece of text put into the page goes through this, student names included.
QString html(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

QString maskName(const QString& raw) {
    // Works on UCS-4 code points so that a character outside the basic plane counts once, not as
    // two UTF-16 units; surrounding spaces are dropped first.
    const QList<uint> chars = raw.trimmed().toUcs4();
    const qsizetype n = chars.size();
    // Empty and one-character names come back trimmed, with nothing hidden.
    if (n <= 1) return raw.trimmed();
    auto text = [&](qsizetype from, qsizetype count) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + from, count);
    };
    // The compound surname is only taken for names of three or more characters, so a two-character
    // 欧阳 is split as 欧*.
    const qsizetype surname = n >= 3 && kCompoundSurnames.contains(text(0, 2)) ? 2 : 1;
    const QString star = QStringLiteral("*");
    // Only one character follows the surname, and it is hidden: 欧阳华 (n 3, surname 2) gives 欧阳*.
    if (n - surname == 1) return text(0, surname) + star;
    // Otherwise the surname and the last character stay and everything between becomes one star:
    // 张小明 (n 3, surname 1) gives 张*明.
    return text(0, surname) + star + text(n - 1, 1);
}

Publication publicationOf(Database& db, const std::vector<int>& gradesIn, bool mask, const QDate& date) {
    Publication pub;
    pub.date = date;
    pub.masked = mask;
    WorkingSet ws;
    // Grade names, class names and each grade's class list come from a working set freshly loaded
    // from the database.
    ws.loadAll(db);
    std::vector<int> grades = gradesIn;
    // Sorting and dropping duplicates makes the output follow grade id order and lists a grade
    // once, however often it was requested.
    std::sort(grades.begin(), grades.end());
    grades.erase(std::unique(grades.begin(), grades.end()), grades.end());
    // Without a stu table the classes are still listed, each with no names.
    const bool haveStudents = db.hasTable(QStringLiteral("stu"));
    for (const int j : grades) {
        // Ids outside 1..jiMax and grades without a name are skipped without notice.
        if (j <= 0 || j > ws.jiMax || ws.jiName[static_cast<size_t>(j)].isEmpty()) continue;
        PublicationGrade g;
        g.name = ws.jiName[static_cast<size_t>(j)];
        // jiBan is 1-based: entries 1..jiBanNum of grade j give that grade's ban ids.
        for (int k = 1; k <= ws.jiBanNum[static_cast<size_t>(j)]; ++k) {
            const int b = ws.jiBan[j][k];
            PublicationClass c;
            c.name = ws.banName[static_cast<size_t>(b)];
            // Only students in school (state 0 or null) are listed, ordered by stuId so the order
            // is the same on every export.
            if (haveStudents)
                for (Query q = db.query(QStringLiteral("select 姓名 from stu where banId=? and "
                                                       "((state = 0) or (state is null)) order by stuId"),
                                        {b});
                     q.next();)
                    c.students << (mask ? maskName(q.text(0)) : q.text(0));
            g.classes.push_back(c);
        }
        // The fingerprint a replay of that run checks: the run's grades with its deep switch.
        g.run = runRecordOf(db, g.name);
        // The run keeps its grades by name; each name is mapped back to its jiName index, and
        // names that are empty or no longer present are dropped.
        std::vector<int> runGrades;
        if (g.run) {
            for (const QString& name : g.run->grades) {
                // std::find yields the first grade id carrying that name.
                const auto it = std::find(ws.jiName.begin(), ws.jiName.end(), name);
                if (it != ws.jiName.end() && !name.isEmpty()) runGrades.push_back(static_cast<int>(it - ws.jiName.begin()));
            }
        }
        // With no run, or none of its grades left, the fingerprint covers this grade alone.
        if (runGrades.empty()) runGrades.push_back(j);
        // The current fingerprint uses the run's deep switch when a run exists, and non-deep input
        // otherwise.
        const QString now = fingerprintOfText(divisionInputText(ws, db, runGrades, g.run && g.run->deep));
        // A kept run's own fingerprint is the one published; without a run, or when the run's
        // fingerprint is empty, the current data's fingerprint is used.
        g.fingerprint = g.run && !g.run->fingerprint.isEmpty() ? g.run->fingerprint : now;
        // The two differ only when the run carried its own fingerprint; publicationInfoLines then
        // adds the warning line built from changedTo.
        if (g.fingerprint != now) g.changedTo = now;
        pub.grades.push_back(g);
    }
    return pub;
}

QString publicationTitle(const PublicationGrade& grade) {
    return grade.name + QLatin1Char(' ') + kPublicationTitle;
}

QString publicationClassHeading(const PublicationClass& c) {
    return c.name + QStringLiteral("（%1人）").arg(c.students.size());
}

QStringList publicationInfoLines(const Publication& pub, const PublicationGrade& grade) {
    // Month and day print without leading zeros; the division time joins the same line only when
    // the run recorded one.
    QString dates = kDateLabel + pub.date.toString(QStringLiteral("yyyy年M月d日"));
    if (grade.run && !grade.run->dividedAt.isEmpty()) dates += kGap + kDividedLabel + grade.run->dividedAt;
    // A run with an empty seed gets the 未记录 seed line and no check line, as if there were no run.
    const bool seeded = grade.run && !grade.run->seed.isEmpty();
    QStringList lines{dates,
                      seeded ? seedLine(grade.run->seed.toULongLong(), grade.run->deep) : kNoSeed,
                      kFingerprintLabel + grade.fingerprint};
    // The check line repeats the run's seed, its deep switch and each of its grade names, so that
    // a replay covers the same grades as the run.
    if (seeded) {
        QString check = kCheckLabel + QStringLiteral("qhfb verify 任务文件 --seed ") + grade.run->seed;
        if (grade.run->deep) check += QStringLiteral(" --deep");
        for (const QString& g : grade.run->grades) check += QStringLiteral(" --grade ") + commandWord(g);
        lines << check + QStringLiteral(" --fingerprint ") + shortFingerprint(grade.fingerprint).chopped(1);
    }
    // The warning gives the current fingerprint in its short form.
    if (!grade.changedTo.isEmpty()) lines << kChanged + shortFingerprint(grade.changedTo);
    return lines;
}

QString publicationHtml(const Publication& pub) {
    QString h = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
        "body{font-family:\"Microsoft YaHei\",\"WenQuanYi Micro Hei\",\"Noto Sans CJK SC\",sans-serif;margin:2em}\n"
        "h1{text-align:center;font-family:\"黑体\",SimHei,sans-serif;margin-bottom:.3em}\n"
        "p.info{text-align:center;margin:.15em 0;color:#333;font-size:90%}\n"
        "p.fingerprint{font-family:monospace;word-break:break-all}\n"
        "section.grade+section.grade{page-break-before:always;margin-top:3em}\n"
        "h2{font-size:120%;border-bottom:1px solid #999;margin:1.2em 0 .4em}\n"
        "ul.names{list-style:none;padding:0;margin:0;display:flex;flex-wrap:wrap}\n"
        "ul.names li{min-width:7em;padding:.2em .5em}\n"
        "</style>\n</head>\n<body>\n")
                    .arg(html(kPublicationTitle));
    // Each grade is its own section; the rule section.grade+section.grade puts every grade after
    // the first on a new printed page.
    for (const PublicationGrade& g : pub.grades) {
        h += QStringLiteral("<section class=\"grade\">\n<h1>%1</h1>\n").arg(html(publicationTitle(g)));
        const QStringList info = publicationInfoLines(pub, g);
        // Only the line that starts with the fingerprint label gets the extra fingerprint class,
        // which sets it in monospace and lets the long value break anywhere.
        for (qsizetype i = 0; i < info.size(); ++i)
            h += QStringLiteral("<p class=\"info%1\">%2</p>\n")
                     .arg(info[i].startsWith(kFingerprintLabel) ? QStringLiteral(" fingerprint") : QString(),
                          html(info[i]));
        for (const PublicationClass& c : g.classes) {
            // Names go into a flex-wrapped list, so they fill the page width in cells at least 7em
            // wide.
            h += QStringLiteral("<h2>%1</h2>\n<ul class=\"names\">").arg(html(publicationClassHeading(c)));
            for (const QString& name : c.students) h += QStringLiteral("<li>%1</li>").arg(html(name));
            h += QStringLiteral("</ul>\n");
        }
        h += QStringLiteral("</section>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h;
}

bool writePublicationHtml(const Publication& pub, const QString& path, QString* error) {
    QFile f(path);
    // Truncate replaces any existing file; a failed open and a failed write both give the same
    // message naming the path.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(publicationHtml(pub).toUtf8()) < 0) {
        if (error) *error = QStringLiteral("无法写入文件：") + path;
        return false;
    }
    return true;
}

}  // namespace qhfb
