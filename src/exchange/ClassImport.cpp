/*
 * Reads a sheet listing grades and classes, checks it, and appends them to the ji and ban tables
 * of the task file. checkClassSheet finds the header columns and reads one class per row into a
 * ClassSheetCheck, numbering grades by their first appearance. It collects problems as messages
 * and builds a preview. storeClasses then inserts those grades and classes, but only when the
 * check left the sheet importable.
 */
#include "exchange/ClassImport.h"

#include "common/Prompts.h"
#include "common/TextHelpers.h"
#include "exchange/Workbook.h"
#include "taskstore/Database.h"

namespace qhfb {
namespace {

constexpr int kNameWidth = 10;
constexpr int kHeaderColumns = 20;

const QString kNoGradeNoClass =
    QStringLiteral("所选文件没有“年级”和“班级”的表头，请仔细检查导入的文件是否正确。");
const QString kNoGrade = QStringLiteral("所选文件没有“年级”的表头，请仔细检查导入的文件是否正确。");
const QString kNoClass = QStringLiteral("所选文件没有“班级”的表头，请仔细检查导入的文件是否正确。");

}  // namespace

ClassSheetCheck checkClassSheet(const SheetData& sheet, Database& db, Prompts& prompts) {
    ClassSheetCheck check;
    check.importable = true;

    int gradeCol = 0, classCol = 0, countCol = 0;
    // Headers match by containment after normalising, so any header containing 年级 counts; the
    // first column found for each word wins.
    for (int c = 1; c <= kHeaderColumns; ++c) {
        if (sheet.isEmpty(1, c)) continue;
        const QString h = normalizeText(sheet.text(1, c));
        if (!gradeCol && h.contains(QStringLiteral("年级"))) gradeCol = c;
        if (!classCol && h.contains(QStringLiteral("班级"))) classCol = c;
        if (!countCol && h.contains(QStringLiteral("人数"))) countCol = c;
    }
    if (!gradeCol || !classCol) {
        prompts.message(!gradeCol && !classCol ? kNoGradeNoClass : !gradeCol ? kNoGrade : kNoClass);
        check.importable = false;
        return check;
    }
    check.headersFound = true;

    // Rows are counted down the class column from row 2, and the first blank class cell ends the
    // list whatever the other columns hold.
    int n = 0;
    while (!sheet.isEmpty(n + 2, classCol)) ++n;

    QStringList rowGrades;
    for (int k = 1; k <= n; ++k) {
        const int r = k + 1;
        ClassSheetCheck::Row row;
        row.className = sheet.text(r, classCol);
        // Overlong class names are cut to ten characters and noted, not refused.
        if (charCount(row.className) > kNameWidth) {
            row.className = leftChars(row.className, kNameWidth);
            check.messages << QStringLiteral("第%1个班的班名太长，只截取前%2个字。").arg(k).arg(kNameWidth);
        }
        if (countCol && !sheet.isEmpty(r, countCol)) {
            const QString t = normalizeText(sheet.text(r, countCol));
            bool ok = false;
            const int v = t.toInt(&ok);
            // A count that is not a number only adds a warning. The class is still imported with
            // count 0, which the preview shows blank.
            if (!t.isEmpty() && ok) {
                row.presetCount = v;
            } else if (!t.isEmpty()) {
                check.messages << QStringLiteral("第%1个班的预设人数不是数字。如果不预设，留空就行。").arg(k);
            }
        }
        const QString grade = leftChars(normalizeText(sheet.text(r, gradeCol)), kNameWidth);
        // A row without a grade blocks the import. Grades are told apart after normalising and
        // cutting to ten characters.
        if (grade.isEmpty()) {
            check.messages << QStringLiteral("第%1个班没有填年级，无法导入").arg(k);
            check.importable = false;
        } else if (!check.grades.contains(grade)) {
            check.grades << grade;
        }
        rowGrades << grade;
        check.rows.push_back(row);
    }
    // For example, rows with grades 高一, 高二, 高一 get grade numbers 1, 2, 1.
    for (int k = 0; k < n; ++k)
        check.rows[k].gradeNumber = rowGrades[k].isEmpty() ? 0 : int(check.grades.indexOf(rowGrades[k])) + 1;

    for (Query q = db.query(QStringLiteral("select jiName from ji order by jiid")); q.next();) {
        const QString name = q.text(0);
        // Any sheet grade whose exact name is already in ji blocks the whole import, with one
        // message per clashing name.
        if (name.isEmpty() || !check.grades.contains(name)) continue;
        check.messages << QStringLiteral(
                              "导入文件中的年级“%"
                              "1”已存在，不要重复导入。若需改动，退回主界面左下方有相应功能键可手工修改。")
                              .arg(name);
        check.importable = false;
    }

    check.preview.titles = {QStringLiteral("序号"), QStringLiteral("年级"), QStringLiteral("班级"),
                            QStringLiteral("预设人数")};
    for (int k = 0; k < n; ++k) {
        const ClassSheetCheck::Row& row = check.rows[k];
        check.preview.rows.push_back(
            {QString::number(k + 1), row.gradeNumber ? check.grades[row.gradeNumber - 1] : QString(),
             row.className, row.presetCount ? QString::number(row.presetCount) : QString()});
    }
    return check;
}

bool storeClasses(Database& db, const ClassSheetCheck& check) {
    if (!check.importable) return false;
    Transaction tx(db);
    // Ids from the tables themselves, so that a grade without classes is never given a second time.
    const int g = db.maxId(QStringLiteral("ji"), QStringLiteral("jiid"));
    const int b = db.maxId(QStringLiteral("ban"), QStringLiteral("banid"));
    // The grade at 1-based position k gets id g + k, which is the jiid the class rows compute from
    // gradeNumber; with g = 3, the first new grade and its classes get 4. Classes take ids after b
    // in sheet order, with stuNum 0 when no count was given.
    for (int i = 0; i < check.grades.size(); ++i)
        db.exec(QStringLiteral("insert into ji(jiid,jiName) values(?,?)"), {g + i + 1, check.grades[i]});
    for (size_t k = 0; k < check.rows.size(); ++k) {
        const ClassSheetCheck::Row& row = check.rows[k];
        db.exec(QStringLiteral("insert into ban(banid,jiid,banName,stuNum) values(?,?,?,?)"),
                {b + int(k) + 1, g + row.gradeNumber, row.className, row.presetCount});
    }
    tx.commit();
    return true;
}

}  // namespace qhfb
