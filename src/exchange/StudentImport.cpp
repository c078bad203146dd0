/*
 * Reads a student sheet, checks it against the task's grades, classes and existing items, and
 * writes its students into stu, with any pre-assignment or exclusion in teshu. checkStudentSheet
 * finds the name and grade columns and lists the other columns as items after them. It types each
 * item as score, level, text or gender and converts every cell into a StudentSheetCheck with a
 * preview; any stop leaves ok false. storeStudents takes that check and, inside one transaction,
 * either rebuilds the student table from the item types and ranks (re-import) or continues the id
 * sequence (append). studentImportAllowed is the gate checked before either.
 */
#include "exchange/StudentImport.h"

#include <QHash>

#include "common/Prompts.h"
#include "common/TextHelpers.h"
#include "exchange/Workbook.h"
#include "taskstore/Database.h"
#include "taskstore/Schema.h"

namespace qhfb {
namespace {

const QString kName = QStringLiteral("姓名");
const QString kGrade = QStringLiteral("年级");
const QString kGender = QStringLiteral("性别");
// 25 two-character words; an item's first two characters found anywhere in here make it a score,
// and the order of the words gives the division priority of the items.
const QString kRankingText = QStringLiteral(
    "性别总分合计语文数学代数几何英语政治历史物理化学地理生物体育信息计算科学艺术品德思品外语美术音乐科学");
// Longest heading or cell, in characters, that the check accepts.
constexpr int kMaxText = 50;
// Score and level cells are cut to this many characters after normalisation.
constexpr int kLevelWidth = 5;

// The type is chosen from the item's first two characters. The gender test asks whether those
// characters occur inside the two-character gender word, which also holds for a one-character or
// empty name; all such look-alikes become text.
int prefixType(const QString& name) {
    const QString p = leftChars(name, 2);
    if (QStringLiteral("性别").contains(p)) {
        // Only the item named exactly 性别 is the gender column; a look-alike (性别（男/女）, 性) keeps
        // its whole text, so that its column and its values stay in line.
        return name == kGender ? kImportGender : kImportText;
    }
    if (kRankingText.contains(p)) return kImportScore;
    return kImportText;
}

// Headings of at most three characters that equal the class word or begin with a pre-assignment
// word mark the pre-assignment column.
bool isAssignHeader(const QString& h) {
    return h.size() <= 3 && (h == QStringLiteral("班级") || h.startsWith(QStringLiteral("预分")) ||
                             h.startsWith(QStringLiteral("预设班")));
}

// An item of the current task as stored in F: its name, stored type and rank.
struct ExistingItem {
    QString name;
    int mode = 0;
    int r = 0;
    // Rank 9999 marks an item stored as level that came in as text, since storeStudents gives text
    // items that rank, so it reads back as text.
    int importType() const { return r == 9999 ? kImportText : mode; }
};

// Items in rank order; the list is empty when the task has no F table.
std::vector<ExistingItem> existingItems(Database& db) {
    std::vector<ExistingItem> items;
    if (!db.hasTable(QStringLiteral("F"))) return items;
    for (Query q = db.query(QStringLiteral("select FName, FMode, R from F order by R, Fid")); q.next();)
        items.push_back({q.text(0), q.intValue(1), q.intValue(2)});
    return items;
}

// Stops the check with a text shown both in the red list and in a message box.
void stopWith(StudentSheetCheck& check, Prompts& prompts, const QString& text) {
    check.messages << text;
    prompts.message(text);
}

}  // namespace

// Student import needs at least one class, and no grade or class name may contain the unnamed
// marker; because of the join, only grades that have classes are checked.
bool studentImportAllowed(Database& db, Prompts& prompts) {
    if (db.scalarInt(QStringLiteral("select count(*) from ban")) == 0) {
        prompts.message(kNeedClassesFirst);
        return false;
    }
    const QString unnamed = QStringLiteral("未命名");
    if (db.scalarInt(QStringLiteral("select count(*) from ji join ban on ban.jiid=ji.jiid "
                                    "where instr(ji.jiName,?)>0 or instr(ban.banName,?)>0"),
                     {unnamed, unnamed}) > 0) {
        prompts.message(kUnnamedNodes);
        return false;
    }
    return true;
}

// Every stop records its reason and returns with ok false; only a check that reaches the end is
// marked ok.
StudentSheetCheck checkStudentSheet(const SheetData& sheet, Database& db, StudentImportMode mode,
                                    Prompts& prompts, const TypingDecision& decide) {
    StudentSheetCheck check;
    // Without a stu table an append has nothing to extend, so the check becomes a re-import.
    check.mode = db.hasTable(QStringLiteral("stu")) ? mode : StudentImportMode::Reimport;
    const bool append = check.mode == StudentImportMode::Append;

    // Headings run from column 1 to the first empty heading cell; later columns are ignored.
    int c = 0;
    while (!sheet.isEmpty(1, c + 1)) ++c;
    check.headerCount = c;
    QStringList headers;
    for (int col = 1; col <= c; ++col) headers << normalizeText(sheet.text(1, col));
    for (int col = 1; col <= c; ++col) {
        // The first heading containing the name word, or the grade word, wins.
        if (!check.nameCol && headers[col - 1].contains(kName)) check.nameCol = col;
        if (!check.gradeCol && headers[col - 1].contains(kGrade)) check.gradeCol = col;
    }
    if (!check.nameCol || !check.gradeCol) {
        prompts.message(
            !check.nameCol && !check.gradeCol
                ? QStringLiteral("所选文件没有“姓名”和“年级”的表头，请仔细检查导入的文件是否正确。")
            : !check.nameCol ? QStringLiteral("所选文件没有“姓名”的表头，请仔细检查导入的文件是否正确。")
                             : QStringLiteral("所选文件没有“年级”的表头，请仔细检查导入的文件是否正确。"));
        return check;
    }
    // Rows are counted down the name column; the first empty name ends the data.
    int n = 0;
    while (!sheet.isEmpty(n + 2, check.nameCol)) ++n;
    // The product is taken in 64 bits so a huge sheet cannot overflow the comparison.
    if (qint64(n) * c > kMaxImportCells) {
        stopWith(check, prompts, sheetTooLarge(n + 1, c));
        return check;
    }
    check.rowCount = n;

    for (int col = 1; col <= c; ++col) {
        // When several columns qualify, the last one is taken.
        if (isAssignHeader(headers[col - 1])) check.assignCol = col;
        if (headers[col - 1].startsWith(QStringLiteral("不分"))) check.excludeCol = col;
    }
    // Sheet columns of the items from position 2 on.
    std::vector<int> itemCols = {check.nameCol, check.gradeCol};
    for (int col = 1; col <= c; ++col) {
        if (col == check.nameCol || col == check.gradeCol) continue;
        if (col == check.assignCol) check.assignPos = int(itemCols.size());
        if (col == check.excludeCol) check.excludePos = int(itemCols.size());
        itemCols.push_back(col);
    }

    const std::vector<ExistingItem> existing = existingItems(db);
    auto findExisting = [&](const QString& name) -> const ExistingItem* {
        for (const ExistingItem& e : existing)
            if (e.name == name) return &e;
        return nullptr;
    };
    // An append may only bring items the task already has; the preset columns are exempt because
    // they are not stored as items.
    if (append) {
        for (size_t p = 2; p < itemCols.size(); ++p) {
            const int col = itemCols[p];
            if (col == check.assignCol || col == check.excludeCol) continue;
            if (!findExisting(headers[col - 1])) {
                stopWith(check, prompts,
                         QStringLiteral("导入表格第“%1”列“%2”信息项在原有数据中不存在。")
                             .arg(col)
                             .arg(headers[col - 1]));
                return check;
            }
        }
    }

    check.items << kName << kGrade;
    check.types = {kImportFixed, kImportFixed};
    for (size_t p = 2; p < itemCols.size(); ++p) {
        check.items << headers[itemCols[p] - 1];
        check.types.push_back(prefixType(check.items.last()));
    }
    for (const QString& name : check.items) {
        if (charCount(name) > kMaxText) {
            stopWith(check, prompts, QStringLiteral("表头“%1”太长，是否录错？不要超过50个字。").arg(name));
            check.items.clear();
            return check;
        }
    }
    // Pairs of equal names in the order a < b; a sheet of thousands of equal headers lists the first.
    constexpr int kMostPairs = 50;
    // Positions of each item name, so pairs are found without comparing every item with every
    // other.
    QHash<QString, std::vector<int>> positions;
    for (int p = 0; p < check.items.size(); ++p) positions[check.items[p]].push_back(p);
    QString dup;
    int pairs = 0;
    // Counting stops once the pair limit is passed; up to kMostPairs pairs are written out,
    // followed by an ellipsis. Example: equal names at positions 2, 4 and 5 list 3、5, then 3、6,
    // then 5、6.
    for (int a = 0; a < check.items.size() && pairs <= kMostPairs; ++a)
        for (int b : positions.value(check.items[a]))
            if (b > a && ++pairs <= kMostPairs)
                dup += QStringLiteral(" 第%1、%2列“%3”重复").arg(a + 1).arg(b + 1).arg(check.items[a]);
    if (pairs > kMostPairs) dup += QStringLiteral(" ……");
    if (!dup.isEmpty()) {
        stopWith(check, prompts, QStringLiteral("excel表格存在重复的信息项\n") + dup);
        check.items.clear();
        return check;
    }

    const TaskNames names = TaskNames::load(db);
    // Every row's grade must name a grade of the task; the first empty or unknown one stops the
    // check, citing its sheet row and name.
    for (int r = 2; r <= n + 1; ++r) {
        const QString grade = sheet.text(r, check.gradeCol);
        if (!grade.isEmpty() && names.gradeId(grade)) continue;
        const QString reason =
            grade.isEmpty() ? QStringLiteral("表格中的年级未填")
                            : QStringLiteral("发现年级名称与系统不对应，系统中并没有年级“%1”").arg(grade);
        stopWith(check, prompts,
                 QStringLiteral("检查数据至第%1行“%2”时，%3，请填正确后再导入。")
                     .arg(r)
                     .arg(sheet.text(r, check.nameCol), reason));
        return check;
    }

    // Only a warning; the check goes on.
    if (!check.items.contains(kGender))
        check.messages << QStringLiteral("没有“性别”一项，为免出现男女人数不平衡，建议加入性别。");

    if (append) {
        // An appended column is read as the existing item of its name is stored, so that a level or
        // text item is never validated as a score nor left longer than its column.
        for (int p = 2; p < check.items.size(); ++p) {
            if (p == check.assignPos || p == check.excludePos) continue;
            // Items whose stored mode is 0 keep the type chosen from their heading, and a stored
            // gender type is kept only for the item named exactly as gender.
            if (const ExistingItem* e = findExisting(check.items[p]); e && e->mode != 0) {
                const int t = e->importType();
                check.types[p] = (t == kImportGender && check.items[p] != kGender) ? kImportText : t;
            }
        }
    } else if (decide) {
        // Fixed items, gender and the two preset columns are offered to the callback as
        // unchangeable; only a score, level or text choice for a changeable item is taken back.
        std::vector<ItemTyping> typing;
        for (int p = 0; p < check.items.size(); ++p) {
            const bool fixed = check.types[p] == kImportFixed || check.types[p] == kImportGender ||
                               p == check.assignPos || p == check.excludePos;
            typing.push_back({check.items[p], check.types[p], !fixed});
        }
        // A decline ends the check here with ok false.
        if (!decide(typing)) {
            check.messages << QStringLiteral("已取消");
            return check;
        }
        for (int p = 0; p < check.items.size(); ++p) {
            const int t = typing[p].type;
            if (typing[p].changeable && (t == kImportScore || t == kImportLevel || t == kImportText))
                check.types[p] = t;
        }
    }

    const int itemCount = int(check.items.size());
    check.cells.assign(n, QStringList());
    check.presetClass.assign(n, 0);
    // Builds one cell list per student, aligned with items. presetClass holds a class id for a
    // pre-assignment, the negated class id for an exclusion, and 0 for neither.
    for (int k = 1; k <= n; ++k) {
        const int r = k + 1;
        QStringList& row = check.cells[k - 1];
        row.reserve(itemCount);
        const QString name = sheet.text(r, check.nameCol);
        const QString grade = sheet.text(r, check.gradeCol);
        row << name << grade;
        const int gradeId = names.gradeId(grade);
        int& preset = check.presetClass[k - 1];
        for (int p = 2; p < itemCount; ++p) {
            const int col = itemCols[p];
            if (sheet.isEmpty(r, col)) {
                row << QString();
                continue;
            }
            QString v = sheet.text(r, col);
            const QString& item = check.items[p];
            if (check.types[p] == kImportScore) {
                v = leftChars(normalizeText(v), kLevelWidth);
                // A value that does not parse as a score is reported and stored empty; the student
                // is kept.
                if (!v.isEmpty() && !scoreTenths(v, TenthsRounding::Truncate)) {
                    check.messages
                        << QStringLiteral("第%1位学生“%2”的“%3”填“%4”不是纯数字。").arg(k).arg(name, item, v);
                    v.clear();
                }
            } else if (item == kGender) {
                v = leftChars(v, 1);
            } else if (p == check.assignPos) {
                // Class names are looked up within the student's own grade, so a class of another
                // grade is reported as missing.
                const int id = names.classId(gradeId, v);
                if (id) {
                    preset = id;
                } else {
                    check.messages << QStringLiteral("第%1位学生“%2”预分班级名不存在").arg(k).arg(name);
                    v.clear();
                }
            } else if (p == check.excludePos) {
                // An exclusion is dropped when the row already has a pre-assignment; if the
                // exclusion column comes first, a later pre-assignment overwrites it.
                if (preset > 0) {
                    check.messages << QStringLiteral("第%1位学生“%2”已预分至“%3”，不分到“%4”忽略")
                                          .arg(k)
                                          .arg(name, names.className(preset), v);
                    v.clear();
                } else if (const int id = names.classId(gradeId, v)) {
                    preset = -id;
                } else {
                    check.messages << QStringLiteral("第%1位学生“%2”不分到的班级名不存在").arg(k).arg(name);
                    v.clear();
                }
            } else if (check.types[p] == kImportLevel) {
                v = leftChars(normalizeText(v), kLevelWidth);
            }
            row << v;
        }
    }

    // An over-long cell ends the check after a message box, clearing items, cells and messages.
    for (int k = 0; k < n; ++k) {
        for (int p = 0; p < itemCount; ++p) {
            const QString& v = check.cells[k][p];
            if (charCount(v) <= kMaxText) continue;
            prompts.message(
                QStringLiteral("第%1位学生第%2列“%3”字太多了，请对正！").arg(k + 1).arg(p + 1).arg(v));
            check.items.clear();
            check.cells.clear();
            check.messages.clear();
            return check;
        }
    }

    check.preview.titles << QStringLiteral("序号") << check.items;
    check.preview.rows.reserve(n);
    for (int k = 0; k < n; ++k)
        check.preview.rows.push_back(QStringList{QString::number(k + 1)} + check.cells[k]);
    check.ok = true;
    return check;
}

namespace {

// Empty text is stored as null, a score as the value scoreTenths gives (the check has already
// validated it), and anything else as text.
QVariant storedValue(const QString& text, int type) {
    if (text.isEmpty()) return QVariant();
    if (type == kImportScore) return *scoreTenths(text, TenthsRounding::Truncate);
    return text;
}

}  // namespace

// Returns the number of students written, or -1 when the check is not ok or the new table could
// not be made. Preset columns are not stored as items, since their values went into presetClass.
int storeStudents(Database& db, const StudentSheetCheck& check, Prompts& prompts) {
    if (!check.ok) return -1;
    const int itemCount = int(check.items.size());
    std::vector<int> stored;  // item positions that become columns, in order
    for (int p = 2; p < itemCount; ++p)
        if (p != check.assignPos && p != check.excludePos) stored.push_back(p);

    Transaction tx(db);
    int firstId = 1;
    if (check.mode == StudentImportMode::Reimport) {
        // Ranks: the words of the ranking text in order, each item beginning with a word numbered on.
        std::vector<int> rank(itemCount, 0);
        int counter = 0;
        for (int w = 0; w < kRankingText.size() / 2; ++w) {
            const QString word = kRankingText.mid(w * 2, 2);
            for (int p = 2; p < itemCount; ++p)
                if (check.items[p].left(2) == word) rank[p] = ++counter;
        }
        QList<schema::ItemDef> defs;
        for (int p : stored) {
            int type = check.types[p];
            // Text items are stored with the level type and rank 9999, which
            // ExistingItem::importType reads back as text.
            if (type == kImportText) {
                type = kImportLevel;
                rank[p] = 9999;
            }
            // Scores and levels without a ranking word are ranked by position, offset by the
            // heading count. Example: with six headings, an item at position 4 gets 10.
            if ((type == kImportScore || type == kImportLevel) && rank[p] == 0)
                rank[p] = check.headerCount + p;
            defs.push_back({check.items[p], type, rank[p]});
        }
        try {
            schema::recreateStudentTable(db, defs);
        } catch (const DbError&) {
            // Nothing of the re-import stays: the task keeps its items, students and presets.
            prompts.message(kBadHeaderForTable);
            return -1;
        }
    } else {
        // Appended students take ids after the largest existing one.
        firstId = db.maxId(QStringLiteral("stu"), QStringLiteral("stuId")) + 1;
    }

    QString cols = QStringLiteral("stuId,姓名,年级");
    QString marks = QStringLiteral("?,?,?");
    for (int p : stored) {
        // Item names become the new columns' names, quoted.
        cols += QLatin1Char(',') + quoteId(check.items[p]);
        marks += QStringLiteral(",?");
    }
    const QString insert = QStringLiteral("insert into stu(%1) values(%2)").arg(cols, marks);
    for (int k = 0; k < check.rowCount; ++k) {
        const QStringList& row = check.cells[k];
        QVariantList values{firstId + k, row[0], row[1]};
        for (int p : stored) values << storedValue(row[p], check.types[p]);
        db.exec(insert, values);
    }
    // Preset rows are written after all students, keyed by the new ids.
    for (int k = 0; k < check.rowCount; ++k) {
        const int preset = check.presetClass[k];
        if (preset > 0)
            db.exec(QStringLiteral("insert into teshu(stuId,yufen) values(?,?)"), {firstId + k, preset});
        else if (preset < 0)
            db.exec(QStringLiteral("insert into teshu(stuId,bufen) values(?,?)"), {firstId + k, -preset});
    }
    tx.commit();
    return check.rowCount;
}

}  // namespace qhfb
