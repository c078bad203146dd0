#pragma once

#include <QList>
#include <QString>

namespace qhfb {

class Database;
class Prompts;

// Operations on the information items (rows of F with Fid > 2 and their columns in stu): priority,
// counting, type and the list of items. Each runs in one transaction. After an operation that
// changes the schema or F (add, delete, type change, counting change) the caller reopens the task so
// that every view sees the change; raising and lowering only need the factor list reshown.
namespace factors {

// The system's texts of the factor panel and the add-item window.
inline const QString kConvertTitle = QStringLiteral("是否强制转换为数字");
inline const QString kConvertQuestion =
    QStringLiteral("存在不是数字格式的数据，强制转换会清除这些数据。是否强制转换？");
inline const QString kDeleteTitle = QStringLiteral("删除信息项！");
inline const QString kDeleteWarning = QStringLiteral("信息项删除后是不可恢复的，请慎重！慎重！");
QString deleteQuestion(const QString& name);  // "确定要删除信息项（name）吗？"
inline const QString kFormTitle = QStringLiteral("请正确填写");
inline const QString kNameTooLong = QStringLiteral("信息项名称太长");
inline const QString kNameEmpty = QStringLiteral("未填写信息项名称");
inline const QString kNoType = QStringLiteral("未选择信息项类型");
inline const QString kNoCounting = QStringLiteral("未选择是否参与分班");
inline const QString kExistsTitle = QStringLiteral("信息项已存在");
inline const QString kExists = QStringLiteral("这个名称的信息项已存在，不能添加两个重名的信息项。");
inline const QString kAddRefused = QStringLiteral("无法添加信息项，请检查录入名称。");

// Item kinds (`FMode`) and the priority of an item that does not count.
constexpr int kModeGender = 1;
constexpr int kModeScore = 2;
constexpr int kModeText = 3;
constexpr int kNotCounted = 9999;
constexpr int kMaxNameLength = 20;

inline bool isCounted(int r) { return r > 0 && r < kNotCounted; }

// One row of the factor list: the items with Fid > 2 by R (ties by Fid), as the panel shows them.
struct FactorRow {
    int fid = 0;
    QString name;
    int mode = 0;
    int r = 0;
    QString kindText;      // "性别", "分数", "其他文字" or empty
    QString priorityText;  // R when the item counts, else "不影响"
    bool counted() const { return isCounted(r); }
};
QList<FactorRow> factorList(Database& db);

// What the panel enables and marks for the selected row `index` of the list.
struct FactorControls {
    bool upEnabled = false;
    bool downEnabled = false;
    bool deleteEnabled = false;
    bool scoreEnabled = false;  // 分数（数值）
    bool scoreMarked = false;
    bool textEnabled = false;  // 标记（文字）
    bool textMarked = false;
    bool countMarked = false;    // 影响分班
    bool noCountMarked = false;  // 不影响
};
FactorControls factorControls(const QList<FactorRow>& rows, int index);

// Raise priority: the item takes the R of the item before it in R order (Fid > 2, ties by Fid),
// which gets that value plus 1. Nothing on the first row, on an item of mode below 1 or on an item
// that does not count. True when something changed (the cursor then moves one row up).
bool raiseItem(Database& db, int fid);
// Lower priority, the mirror image: nothing on the last row or when the next item does not count.
bool lowerItem(Database& db, int fid);

// Count the item (影响分班): it becomes the last counted item and all counted items are numbered
// 1..n in their order. Nothing when it counts already. True when something changed.
bool countItem(Database& db, int fid);
// Stop counting the item (不影响): R 9999 and the remaining counted items numbered 1..n.
bool stopCountingItem(Database& db, int fid);

enum class ModeChange { Changed, Unchanged, Declined };
// Turns a score into a text (mode 3) or a text into a score (mode 2), converting the column's
// values (a score holds tenths as integers). Items of another kind (gender) and a change to the
// mode the item has already are left alone (Unchanged). Turning a text into a score asks first when
// some values are no numbers, as these are emptied; any answer but Yes gives Declined.
ModeChange setFieldMode(Database& db, Prompts& prompts, int fid, int mode);

// Deletes the item after a warning and a question (OK to go on): drops its column and its F row
// and renumbers the items 1..n. The gender item 性别 and the fixed items cannot be deleted. True when
// the item was deleted; the item that followed it now carries its number.
bool deleteItem(Database& db, Prompts& prompts, int fid);

// What the add-item window collected. `mode` is 0 while no type was chosen, else kModeScore or
// kModeText; `counts` is -1 while no choice was made, else 1 (参与分班) or 0 (不参与分班).
struct NewItem {
    QString name;
    int mode = 0;
    int counts = -1;
};
// Checks the form (problems collected in one box), refuses a name that is already a column of stu
// (exactly, case-sensitive) and a name the database refuses as a column (a case-insensitive clash
// included); otherwise adds the column and the F row (Fid max + 1; R max counted + 1 or 9999).
// Returns the new Fid, 0 when nothing was added (the reason shown through prompts).
int addItem(Database& db, Prompts& prompts, const NewItem& item);

}  // namespace factors
}  // namespace qhfb
