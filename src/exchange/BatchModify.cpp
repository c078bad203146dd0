/*
 * Builds a batch-modify workbook for the students of the open task file and reads it back.
 * templateEntries and buildTemplate lay out a sheet with the student id in column 1 and one column
 * per chosen item, and writeTemplate asks for a path and saves it. After the sheet is edited,
 * checkBatchSheet converts and checks each cell, turns class names into class ids and compares
 * every row with the stu table. applyBatch then writes only the cells that the check marked
 * changed. The BatchCheck is the only state passed between the last two, so applyBatch needs a
 * check made on the same task file.
 */
#include "exchange/BatchModify.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "common/Prompts.h"
#include "common/TextHelpers.h"
#include "taskstore/Database.h"

namespace qhfb {
namespace {

const QString kClassEntry = QStringLiteral("班级");
const QString kGradeEntry = QStringLiteral("年级");
const QString kNameEntry = QStringLiteral("姓名");
const QString kClassColumn = QStringLiteral("banId");
const QString kGenderEntry = QStringLiteral("性别");
constexpr int kLevelWidth = 5;  // the column of a counted text item (a level such as 优, 良)

struct ItemInfo {
    QString name;
    int mode = 0;
};

// Items come in priority order R, with ties broken by Fid, so template columns and name lookups
// follow the same order every time.
std::vector<ItemInfo> itemsInOrder(Database& db) {
    std::vector<ItemInfo> items;
    for (Query q = db.query(QStringLiteral("select FName, FMode from F order by R, Fid")); q.next();)
        items.push_back({q.text(0), q.intValue(1)});
    return items;
}

// The declared width of every text column of stu ("text(5)" -> 5), by column name.
QHash<QString, int> textWidths(Database& db) {
    // Only the number inside the parentheses of a text, varchar or char type is taken. Columns
    // declared any other way get no entry, so checkBatchSheet applies no length rule to them.
    static const QRegularExpression width(
        QStringLiteral("^\\s*(?:text|varchar|char)\\s*\\(\\s*(\\d+)\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, int> widths;
    for (Query q = db.query(QStringLiteral("select name, type from pragma_table_info('stu')")); q.next();)
        if (const QRegularExpressionMatch m = width.match(q.text(1)); m.hasMatch())
            widths.insert(q.text(0), m.captured(1).toInt());
    return widths;
}

// The first item with the name decides, and mode 2 marks a score. A name that is no item, such as
// 班级 or banId, counts as not a score.
bool isScoreItem(const std::vector<ItemInfo>& items, const QString& name) {
    for (const ItemInfo& i : items)
        if (i.name == name) return i.mode == 2;
    return false;
}

}  // namespace

QStringList templateEntries(Database& db) {
    QStringList entries;
    for (const ItemInfo& i : itemsInOrder(db)) entries << i.name;
    entries << kClassEntry;
    return entries;
}

// 年级 joins the list whenever templateEntries holds it, ticked or not. Names keep the order of
// templateEntries rather than the order of `ticked`, and ticked names that are no entry are
// dropped.
WorkbookBuilder buildTemplate(Database& db, const QStringList& ticked) {
    const std::vector<ItemInfo> items = itemsInOrder(db);
    QStringList names;
    for (const QString& e : templateEntries(db))
        if (ticked.contains(e) || e == kGradeEntry) names << e;

    WorkbookBuilder book;
    book.setText(1, 1, kTemplateIdTitle);
    for (int i = 0; i < names.size(); ++i) book.setText(1, i + 2, names[i]);

    // Column 0 is stuId and column 1 is the class name from the join, null for a banid that
    // matches no class. The stu columns of the other names follow in their order, skipping 班级,
    // which has no column in stu.
    QString select = QStringLiteral("select stu.stuId, ban.banName");
    for (const QString& n : names)
        if (n != kClassEntry) select += QStringLiteral(", stu.") + quoteId(n);
    select += QStringLiteral(" from stu left join ban on stu.banid=ban.banid order by stu.stuId");
    int row = 1;
    for (Query q = db.query(select); q.next();) {
        ++row;
        book.setNumber(row, 1, q.intValue(0));
        // `field` advances only for non-class names, because 班级 is read from column 1. For
        // example, names [年级, 班级, 数学] read fields 2, 1 and 3.
        int field = 2;
        for (int i = 0; i < names.size(); ++i) {
            const int col = i + 2;
            if (names[i] == kClassEntry) {
                if (!q.text(1).isEmpty()) book.setText(row, col, q.text(1));
                continue;
            }
            const int f = field++;
            // Null values and empty texts leave the cell blank. Scores are stored as whole tenths
            // and written as numbers, so 855 appears as 85.5.
            if (q.isNull(f)) continue;
            if (isScoreItem(items, names[i]))
                book.setNumber(row, col, tenthsValue(q.value(f).toLongLong()));
            else if (!q.text(f).isEmpty())
                book.setText(row, col, q.text(f));
        }
    }
    // Greys column 1 from the header row to the last student row; with no students, only the
    // header cell.
    book.setFill(1, 1, row, 1, kTemplateIdGrey);
    return book;
}

QString writeTemplate(Database& db, const QStringList& ticked, Prompts& prompts, const QDateTime& now) {
    if (ticked.isEmpty()) {
        prompts.message(QStringLiteral("未选择"), QStringLiteral("未选择要修改的信息项。"));
        return {};
    }
    const QDate d = now.date();
    const QTime t = now.time();
    // The proposed name carries the date and time, with the numbers unpadded.
    const QString proposed = QStringLiteral("修改信息表模%1.%2.%3  %4.%5")
                                 .arg(d.year())
                                 .arg(d.month())
                                 .arg(d.day())
                                 .arg(t.hour())
                                 .arg(t.minute());
    QString path = prompts.saveFileName(QString(), QStringLiteral("excel表格(*.xls)|*.xls"), proposed);
    if (path.isEmpty()) return {};
    // The extension can be added only after the dialog has closed, so the replace question has to
    // come after this step.
    if (!path.endsWith(QStringLiteral(".xls"))) path += QStringLiteral(".xls");
    if (!mayReplaceFile(path, prompts, QString())) return {};
    // The book is built before the old file is removed, and removal happens just before saving.
    const WorkbookBuilder book = buildTemplate(db, ticked);
    if (QFile::exists(path)) QFile::remove(path);
    if (!book.save(path, WorkbookBuilder::Format::Xls)) {
        prompts.message(QStringLiteral("无法保存EXCEL文件。"));
        return {};
    }
    return path;
}

// Rows are counted down column 1 and columns along row 1. The first blank id cell therefore ends
// the data, and every row below it is ignored.
BatchCheck checkBatchSheet(const SheetData& sheet, Database& db, Prompts& prompts) {
    BatchCheck check;
    while (!sheet.isEmpty(check.rows + 1, 1)) ++check.rows;
    while (!sheet.isEmpty(1, check.cols + 1)) ++check.cols;
    if (check.rows == 0 || check.cols == 0) {
        prompts.message(QStringLiteral("无检测到表格有数据，请选择正确的表格导入"));
        return check;
    }
    // The product is taken in 64 bits and checked before texts and status are allocated. Refusals
    // up to here leave ok false.
    if (qint64(check.rows) * check.cols > kMaxImportCells) {
        prompts.message(sheetTooLarge(check.rows, check.cols));
        return check;
    }
    const int rows = check.rows, cols = check.cols;
    check.texts.assign(rows, QStringList());
    for (int r = 0; r < rows; ++r) {
        check.texts[r].reserve(cols);
        for (int c = 0; c < cols; ++c) check.texts[r] << sheet.text(r + 1, c + 1);
    }
    // Column 0 holds the id title, which is never checked as a header.
    check.headers = check.texts[0];

    const std::vector<ItemInfo> items = itemsInOrder(db);
    std::vector<char> score(cols, 0);
    int classCol = -1, gradeCol = -1;
    // Every header after column 0 must be 班级 or an item name, or the whole sheet is refused with
    // ok false. When a header repeats, the last such column becomes classCol or gradeCol. Score
    // columns are normalised in every data row before anything parses them.
    for (int c = 1; c < cols; ++c) {
        const QString& h = check.headers[c];
        bool known = h == kClassEntry;
        for (const ItemInfo& i : items) known = known || i.name == h;
        if (!known) {
            prompts.message(
                QStringLiteral("第%1列信息项（%2）与系统原项目不对应，请检查！").arg(c + 1).arg(h));
            return check;
        }
        if (h == kClassEntry) classCol = c;
        if (h == kGradeEntry) gradeCol = c;
        score[c] = isScoreItem(items, h);
        if (score[c])
            for (int r = 1; r < rows; ++r) check.texts[r][c] = normalizeText(check.texts[r][c]);
    }
    // From here on, the sheet is accepted, and problems only mark cells and rows.
    check.ok = true;

    const TaskNames names = TaskNames::load(db);
    const QHash<QString, int> widths = textWidths(db);
    // The students as they stand: grade and the text of every column the sheet names.
    const int maxId =
        db.hasTable(QStringLiteral("stu")) ? db.maxId(QStringLiteral("stu"), QStringLiteral("stuId")) : 0;
    check.sheetRowOf.assign(maxId + 1, -1);
    // Column 0 of status holds the RowStatus; kRowFine and kUnchanged share the value 0.
    check.status.assign(rows, std::vector<int>(cols, BatchCheck::kUnchanged));
    check.grid.titles = QStringList{QStringLiteral("ID")} + check.headers.mid(1);

    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?\\d+$"));
    // The stored grade text of each student, used when a row gives no valid grade of its own for
    // resolving its class.
    QHash<int, QString> gradeOfStudent;
    if (maxId > 0)
        for (Query q = db.query(QStringLiteral("select stuId, 年级 from stu")); q.next();)
            gradeOfStudent.insert(q.intValue(0), q.text(1));

    for (int r = 1; r < rows; ++r) {
        QStringList errRow;
        for (int c = 0; c < cols; ++c) errRow << QString();
        bool hasError = false;
        // The first error in a data column copies the row's id text into the first cell of the
        // error row, so the row can be traced. An id error writes its own message there instead.
        auto error = [&](int c, const QString& text) {
            if (!hasError && c != 0) errRow[0] = check.texts[r][0];
            hasError = true;
            errRow[c] = text;
        };
        const QString idText = check.texts[r][0];
        int stuId = 0;
        if (!wholeNumber.match(idText).hasMatch()) {
            check.status[r][0] = BatchCheck::kRowNotId;
            error(0, QStringLiteral("错:") + idText + QStringLiteral("不是ID"));
        } else {
            bool ok = false;
            const qlonglong id = idText.toLongLong(&ok);
            // Ids in range that are no longer rows of stu pass here but are never visited by the
            // comparison. When an id repeats, the later sheet row overwrites sheetRowOf, so only
            // the last row carrying that id is compared and written.
            if (!ok || id < 1 || id > maxId) {
                check.status[r][0] = BatchCheck::kRowNoSuchId;
                error(0, QStringLiteral("错:") + idText + QStringLiteral("无此ID"));
            } else {
                stuId = int(id);
                check.sheetRowOf[stuId] = r;
            }
        }
        int rowGrade = 0;
        for (int c = 1; c < cols; ++c) {
            QString& t = check.texts[r][c];
            if (t.isEmpty()) continue;
            if (score[c]) {
                // Scores are replaced by their tenths as text, rounded half-even, so "85.25"
                // becomes "852" and "85.5" becomes "855". They then compare directly with the
                // stored tenths.
                if (const auto tenths = scoreTenths(t, TenthsRounding::HalfEven)) {
                    t = QString::number(*tenths);
                } else {
                    check.status[r][c] = BatchCheck::kNotNumber;
                    error(c, QStringLiteral("错:") + t + QStringLiteral("不是数字"));
                }
            } else if (c == gradeCol || check.headers[c] == kGradeEntry) {
                if (const int g = names.gradeId(t)) {
                    if (c == gradeCol) rowGrade = g;
                } else {
                    check.status[r][c] = BatchCheck::kMismatch;
                    error(c, QStringLiteral("错:") + t + QStringLiteral(" 不存在"));
                }
            } else if (check.headers[c] == kClassEntry) {
                // At this point a class name only has to exist in some grade; the match to the
                // grade comes after the row is read.
                if (!names.hasClassNamed(t)) {
                    check.status[r][c] = BatchCheck::kMismatch;
                    error(c, QStringLiteral("错:") + t + QStringLiteral(" 不存在"));
                }
            } else {
                // The student import's rules: 性别 keeps its first character, a level item (a
                // text(5) column) its first five normalised ones; any other text longer than its
                // column is refused.
                const int width = widths.value(check.headers[c], 0);
                if (check.headers[c] == kGenderEntry) {
                    t = leftChars(t, 1);
                } else if (width == kLevelWidth) {
                    t = leftChars(normalizeText(t), kLevelWidth);
                } else if (width > 0 && charCount(t) > width) {
                    check.status[r][c] = BatchCheck::kTooLong;
                    error(c, QStringLiteral("错:") + t + QStringLiteral("字太多了，请对正！"));
                }
            }
        }
        // Resolves the last 班级 column within the row's valid grade, or failing that the student's
        // stored grade. A class name that belongs only to another grade fails. On success the text
        // becomes the banid, which is what stu stores.
        if (classCol >= 0 && stuId > 0 && check.status[r][classCol] == BatchCheck::kUnchanged) {
            const int g = rowGrade ? rowGrade : names.gradeId(gradeOfStudent.value(stuId));
            QString& t = check.texts[r][classCol];
            if (const int cls = names.classId(g, t)) {
                t = QString::number(cls);
            } else {
                check.status[r][classCol] = BatchCheck::kMismatch;
                error(classCol, QStringLiteral("错:") + t + QStringLiteral(" 与年级不对应"));
            }
        }
        if (hasError) {
            ++check.errorRows;
            check.grid.rows.push_back(errRow);
        }
    }
    // Renaming the header to banId lets the comparison and applyBatch address the stu column. It
    // also sets this column apart from any earlier 班级 column, which `stale` then picks out.
    if (classCol >= 0) check.headers[classCol] = kClassColumn;

    // Compare with the task file, every student in id order.
    if (maxId > 0) {
        QString select = QStringLiteral("select stuId");
        // Only the last 班级 column stands for the student's class; an earlier one is checked but
        // names no column of the student table, so it is never compared nor written.
        auto stale = [&](int c) { return check.headers[c] == kClassEntry; };
        for (int c = 1; c < cols; ++c)
            select += QLatin1Char(',') + (stale(c) ? QStringLiteral("null") : quoteId(check.headers[c]));
        select += QStringLiteral(" from stu order by stuId");
        // The select lists one expression per sheet column after stuId, so query column c matches
        // sheet column c. Students with no sheet row are skipped.
        for (Query q = db.query(select); q.next();) {
            const int id = q.intValue(0);
            const int r = id >= 0 && id <= maxId ? check.sheetRowOf[id] : -1;
            if (r < 0) continue;
            QStringList changeRow;
            for (int c = 1; c < cols; ++c) {
                const QString& t = check.texts[r][c];
                // Stale columns, cells with errors and texts equal to the stored text are skipped.
                // A row can still change its good cells while other cells of the same row have
                // errors.
                if (stale(c) || check.status[r][c] != BatchCheck::kUnchanged || t == q.text(c)) continue;
                const QString& h = check.headers[c];
                // A blank 姓名 or 年级 never clears the stored value; a blank in any other column
                // clears it, and applyBatch writes null.
                if (t.isEmpty() && (h == kNameEntry || h == kGradeEntry)) continue;
                // The first changed cell opens the student's change row, so changedStudents gets
                // each id once, in stuId order.
                if (changeRow.isEmpty()) {
                    for (int i = 0; i < cols; ++i) changeRow << QString();
                    changeRow[0] = QString::number(id);
                    check.status[r][0] = BatchCheck::kRowChanged;
                    check.changedStudents.push_back(id);
                }
                check.status[r][c] = BatchCheck::kChanged;
                // The grid shows readable values: 清空 for a clearing, a score back in points, and a
                // class by its name rather than its id.
                if (t.isEmpty())
                    changeRow[c] = QStringLiteral("清空");
                else if (score[c])
                    changeRow[c] = QString::number(tenthsValue(t.toLongLong()));
                else if (c == classCol)
                    changeRow[c] = names.className(t.toInt());
                else
                    changeRow[c] = t;
            }
            if (!changeRow.isEmpty()) check.grid.rows.push_back(changeRow);
        }
    }
    QStringList total;
    for (int i = 0; i < cols; ++i) total << QString();
    // The total counts every data row read, including rows with errors and repeated ids.
    total[0] = QStringLiteral("共%1条数据").arg(rows - 1);
    check.grid.rows.push_back(total);

    const int changed = int(check.changedStudents.size());
    check.errorLabel =
        check.errorRows ? QStringLiteral("%1人").arg(check.errorRows) : QStringLiteral("未发现");
    check.changeLabel = changed ? QStringLiteral("%1人").arg(changed) : QStringLiteral("未发现");
    check.okCaption =
        changed ? QStringLiteral("确认导入(修改%1人)").arg(changed) : QStringLiteral("未发现有修改过的数据");
    check.okEnabled = changed > 0;
    return check;
}

int applyBatch(Database& db, const BatchCheck& check, Prompts& prompts) {
    // A refused check, or one with no changes, writes nothing and shows no message.
    if (!check.ok || check.changedStudents.empty()) return 0;
    const std::vector<ItemInfo> items = itemsInOrder(db);
    Transaction tx(db);
    for (int id : check.changedStudents) {
        // sheetRowOf points to the row the check compared, so the texts written are the ones it
        // marked changed.
        const int r = check.sheetRowOf[id];
        QStringList sets;
        QVariantList values;
        for (int c = 1; c < check.cols; ++c) {
            if (check.status[r][c] != BatchCheck::kChanged) continue;
            const QString& h = check.headers[c];
            const QString& t = check.texts[r][c];
            sets << quoteId(h) + QStringLiteral("=?");
            // Empty texts become null, and banId and score cells bind as integers holding tenths.
            // The placeholders follow the order of `sets`, with stuId bound last for the where
            // clause.
            if (t.isEmpty())
                values << QVariant();
            else if (h == kClassColumn || isScoreItem(items, h))
                values << t.toLongLong();
            else
                values << t;
        }
        values << id;
        db.exec(QStringLiteral("update stu set %1 where stuId=?").arg(sets.join(QLatin1Char(','))), values);
    }
    // All updates commit together, and the message and count come only after the commit.
    tx.commit();
    const int n = int(check.changedStudents.size());
    prompts.message(QStringLiteral("导入完成，修改了%1位学生数据").arg(n));
    return n;
}

}  // namespace qhfb
