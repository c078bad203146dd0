/*
 * Holds the students of one list scope as rows of QVariants and serves them to the grid, writing
 * edits straight back to the stu table. load builds the column titles and the matching SELECT in
 * one pass, so query column c always fills titles_[c]. score_ flags which of those columns hold
 * scores, and presetStart_ marks where the four preset marks begin. data and the two row-colour
 * methods read these rows, and writeRow posts a whole row but replaces it in memory only after the
 * update succeeds. sort and load both reorder rows_ in place through applySort.
 */
#include "shell/main/StudentListModel.h"

#include <QCollator>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/TextHelpers.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kName = QStringLiteral("姓名");
const QString kGrade = QStringLiteral("年级");
const QString kAverage = QStringLiteral("平均");

// Preset colours of the list (0x00BBGGRR).
constexpr quint32 kDeletedBack = 9144779;
constexpr quint32 kAssignedBack = 8454016;
constexpr quint32 kExcludedBack = 11783167;
constexpr quint32 kHeldBack = 15263976;
constexpr quint32 kHeldText = 10987431;
constexpr quint32 kMovedBack = 16771278;
// Largest magnitude, in stored tenths, that writeRow accepts for a score; anything larger makes
// the edit fail.
constexpr double kMaxTenths = 2147483647.0;
}  // namespace

StudentListModel::StudentListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Red is taken from the low byte and blue from the third byte, so the top byte is ignored.
QColor StudentListModel::fromBgr(quint32 bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Setting presetStart_ back to -1 makes isPresetColumn false for every column until the next load.
void StudentListModel::clear() {
    beginResetModel();
    db_ = nullptr;
    titles_.clear();
    score_.clear();
    rows_.clear();
    presetStart_ = -1;
    endResetModel();
}

void StudentListModel::load(Database& db, const ListScope& scope, bool deleted) {
    // The sort column is remembered by title and read before titles_ is rebuilt. If an item is
    // added ahead of it, its index moves but the title is found again after loading; a title that
    // no longer exists turns sorting off.
    const QString sortTitle = sortColumn_ >= 0 ? columnTitle(sortColumn_) : QString();
    beginResetModel();
    db_ = &db;
    titles_ = {QStringLiteral("stuId"),
               QStringLiteral("banId"),
               QStringLiteral("state"),
               QStringLiteral("orderId"),
               kGrade,
               QStringLiteral("班级"),
               kName};
    // The seven fixed columns are never score columns.
    score_.assign(titles_.size(), 0);
    QString select = QStringLiteral("select stu.stuId,stu.banId,state,orderId,年级,banName,姓名");
    for (Query f = db.query(QStringLiteral("select FName,FMode from F order by Fid")); f.next();) {
        const QString item = f.text(0);
        // 姓名 and 年级 are already fixed columns, so taking them again from F would list them twice.
        if (item == kName || item == kGrade) continue;
        titles_ << item;
        // An item counts as a score when its FMode is 2.
        score_.push_back(f.intValue(1) == 2);
        select += QLatin1Char(',') + quoteId(item);
    }
    // presetStart_ is the first column after the items. For example, 7 fixed columns plus 5 items
    // gives 12, so yufen is column 12 and changed is column 15.
    presetStart_ = static_cast<int>(titles_.size());
    titles_ << QStringLiteral("yufen") << QStringLiteral("bufen") << QStringLiteral("nopai")
            << QStringLiteral("changed");
    score_.resize(titles_.size(), 0);
    select += QStringLiteral(
        ",yufen,bufen,nopai,changed from (stu left join ban on stu.banid=ban.banid) left join teshu on "
        "stu.stuid=teshu.stuid");
    // The deleted list shows only state 1; the normal list takes state 0 and rows with no state at
    // all.
    select += deleted ? QStringLiteral(" where state = 1")
                      : QStringLiteral(" where ((state = 0) or (state is null))");
    QVariantList values;
    // Kind 0, the whole school, adds no filter. Kinds 1 and 3 bind the grade name and kind 2 the
    // class id; kind 3 also keeps only students with no class or class 0.
    switch (scope.kind) {
        case 1:
            select += QStringLiteral(" and 年级 = ?");
            values << scope.gradeName;
            break;
        case 2:
            select += QStringLiteral(" and stu.banid = ?");
            values << scope.id;
            break;
        case 3:
            select += QStringLiteral(" and ((stu.banid is NULL) or (stu.banid=0)) and 年级 = ?");
            values << scope.gradeName;
            break;
        default:
            break;
    }
    select += QStringLiteral(" order by stu.stuId");

    rows_.clear();
    const int n = static_cast<int>(titles_.size());
    for (Query q = db.query(select, values); q.next();) {
        std::vector<QVariant> row(n);
        for (int c = 0; c < n; ++c) {
            // A null stays an invalid QVariant, which the footer, the sort and writeRow all treat
            // as empty.
            if (q.isNull(c)) continue;
            // Scores are stored as tenths and listed divided by 10, so a stored 875 shows as 87.5.
            // The four ids and the preset marks are read as integers; 年级, 班级, 姓名 and the other
            // items are read as text.
            if (score_[c])
                row[c] = q.realValue(c) / 10.0;
            else if (c < ColGrade || c >= presetStart_)
                row[c] = q.intValue(c);
            else
                row[c] = q.text(c);
        }
        rows_.push_back(std::move(row));
    }
    sortColumn_ = sortTitle.isEmpty() ? -1 : columnOf(sortTitle);
    // Sorting inside the reset means the view receives the rows already in the kept order.
    applySort();
    endResetModel();
}

void StudentListModel::setHighlight(bool on) {
    if (highlight_ == on) return;
    highlight_ = on;
    // Only the colours change, but every cell is reported so the whole grid repaints.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int StudentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StudentListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QString StudentListModel::columnTitle(int column) const {
    return column >= 0 && column < titles_.size() ? titles_.at(column) : QString();
}

int StudentListModel::columnOf(const QString& title) const {
    return static_cast<int>(titles_.indexOf(title));
}

bool StudentListModel::isScoreColumn(int column) const {
    return column >= 0 && column < static_cast<int>(score_.size()) && score_[column];
}

bool StudentListModel::isPresetColumn(int column) const {
    return presetStart_ >= 0 && column >= presetStart_;
}

int StudentListModel::stuId(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row][ColStuId].toInt() : 0;
}
int StudentListModel::state(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row][ColState].toInt() : 0;
}
QString StudentListModel::name(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row][ColName].toString() : QString();
}

// This is a linear search over the current sorted order, so a student's row number changes after
// each sort.
int StudentListModel::rowOfStudent(int id) const {
    for (int r = 0; r < rowCount(); ++r)
        if (rows_[r][ColStuId].toInt() == id) return r;
    return -1;
}

QColor StudentListModel::rowBackground(int row) const {
    const auto& r = rows_[row];
    // A deleted row keeps its colour even with highlighting off. The marks are checked in the
    // order yufen, bufen, nopai, changed, so a row with both bufen and changed gets the bufen
    // colour.
    if (r[ColState].toInt() == 1) return fromBgr(kDeletedBack);
    if (!highlight_) return {};
    if (r[presetStart_].toInt() >= 1) return fromBgr(kAssignedBack);
    if (r[presetStart_ + 1].toInt() >= 1) return fromBgr(kExcludedBack);
    if (r[presetStart_ + 2].toInt() >= 1) return fromBgr(kHeldBack);
    if (r[presetStart_ + 3].toInt() >= 1) return fromBgr(kMovedBack);
    return {};
}

QColor StudentListModel::rowForeground(int row) const {
    const auto& r = rows_[row];
    // Only a nopai row without yufen or bufen gets its own text colour; every other row uses the
    // view's default.
    if (r[ColState].toInt() == 1 || !highlight_) return {};
    if (r[presetStart_].toInt() >= 1 || r[presetStart_ + 1].toInt() >= 1) return {};
    if (r[presetStart_ + 2].toInt() >= 1) return fromBgr(kHeldText);
    return {};
}

QVariant StudentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const QVariant& v = rows_[index.row()][index.column()];
    switch (role) {
        case Qt::DisplayRole:
            // Twelve significant digits drop trailing zeros, so 90.0 shows as "90" and 87.5 as
            // "87.5".
            if (isScoreColumn(index.column()) && !v.isNull()) return QString::number(v.toDouble(), 'g', 12);
            return v;
        case Qt::EditRole:
            if (isScoreColumn(index.column()) && !v.isNull()) return QString::number(v.toDouble(), 'g', 12);
            // The editor always gets text, so an empty cell opens as an empty string rather than
            // an invalid value.
            return v.toString();
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole: {
            const QColor c = rowBackground(index.row());
            return c.isValid() ? QVariant(c) : QVariant();
        }
        case Qt::ForegroundRole: {
            const QColor c = rowForeground(index.row());
            return c.isValid() ? QVariant(c) : QVariant();
        }
        default:
            return {};
    }
}

QVariant StudentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return columnTitle(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags StudentListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // 年级 and 班级 are read-only: a student changes grade or class only through a move.
    if (editable_ && index.column() >= ColName && !isPresetColumn(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool StudentListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Checking flags applies the same column and edit-mode rules to edits that do not come from
    // the view.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable)) return false;
    return writeRow(index.row(), index.column(), value);
}

bool StudentListModel::writeRow(int row, int column, const QVariant& value) {
    if (!db_) return false;
    // Edits go to a copy, so a refused value or a failed update leaves the row as it was.
    std::vector<QVariant> updated = rows_[row];
    const QString text = value.toString().trimmed();
    if (isScoreColumn(column)) {
        bool ok = true;
        const double d = text.toDouble(&ok);
        // Stored as whole tenths, halves to even as the file's integer columns take a fraction;
        // a value beyond the column's range is no score either.
        const double tenths = ok && std::isfinite(d) ? roundHalfEven(d * 10.0) : 0.0;
        if (!text.isEmpty() && (!ok || !std::isfinite(d) || std::fabs(tenths) > kMaxTenths))
            return false;  // not a score: the edit is abandoned
        updated[column] = text.isEmpty() ? QVariant() : QVariant(tenths / 10.0);
    } else {
        updated[column] = value.toString();
    }
    // Write 姓名 and every item of the row, scores x10, for the row's stuId as it was read.
    QString sql = QStringLiteral("update stu set 姓名 = ?");
    QVariantList binds{updated[ColName].isNull() ? QVariant() : QVariant(updated[ColName].toString())};
    // Every item column is rewritten, not only the edited one, and each score goes back as a whole
    // number of tenths.
    for (int c = FirstItemColumn; c < presetStart_; ++c) {
        sql += QLatin1Char(',') + quoteId(titles_[c]) + QStringLiteral(" = ?");
        if (updated[c].isNull())
            binds << QVariant();
        else if (score_[c])
            binds << QVariant(qint64(roundHalfEven(updated[c].toDouble() * 10.0)));
        else
            binds << updated[c].toString();
    }
    sql += QStringLiteral(" where stu.stuId = ?");
    // The where clause uses the stuId from the unchanged row.
    binds << rows_[row][ColStuId];
    try {
        db_->exec(sql, binds);
    } catch (const DbError&) {
        return false;  // abandoned without a message; the file keeps its old values
    }
    // The row is replaced only after the update succeeds; footerChanged then lets the footer's
    // averages follow the new value.
    rows_[row] = std::move(updated);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit footerChanged();
    return true;
}

QString StudentListModel::footerText(int column) const {
    if (column == ColName) return kAverage;
    if (!isScoreColumn(column)) return {};
    // Summed in stored tenths and rounded half to even, as the side bar and the chart round it.
    qint64 sum = 0;
    qint64 n = 0;
    // Empty cells are left out of both the sum and the count. A column holding 80, an empty cell
    // and 90 averages over two students; a column with no scores shows nothing.
    for (const auto& r : rows_) {
        if (r[column].isNull()) continue;
        sum += static_cast<qint64>(roundHalfEven(r[column].toDouble() * 10.0));
        ++n;
    }
    if (n == 0) return {};
    return QString::number(tenthsMean(sum, n, 2), 'f', 2);
}

void StudentListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    // The vertical sort hint tells the view that only rows are reordered and the columns stay as
    // they are.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    sortColumn_ = column;
    sortOrder_ = order;
    applySort();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void StudentListModel::applySort() {
    if (sortColumn_ < 0 || rows_.empty()) return;
    const int c = sortColumn_;
    // The columns that load reads as numbers also sort as numbers: scores, the four ids and the
    // preset marks.
    const bool numeric = score_[c] || c < ColGrade || c >= presetStart_;
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    // Empty values sort first, as the in-memory table does; texts in the pinyin order of the locale.
    if (numeric) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const QVariant& x = rows_[a][c];
            const QVariant& y = rows_[b][c];
            if (x.isNull() || y.isNull()) return x.isNull() && !y.isNull();
            return x.toDouble() < y.toDouble();
        });
    } else {
        QCollator coll{QLocale(QLocale::Chinese, QLocale::China)};
        std::vector<QCollatorSortKey> keys;
        keys.reserve(rows_.size());
        // One collation key is built per row up front, so each comparison is a cheap key
        // comparison rather than a full collation.
        for (const auto& r : rows_) keys.push_back(coll.sortKey(r[c].toString()));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const bool xn = rows_[a][c].isNull(), yn = rows_[b][c].isNull();
            if (xn || yn) return xn && !yn;
            return keys[a].compare(keys[b]) < 0;
        });
    }
    // Descending reverses the ascending result, so empty values come last. Rows with equal values
    // also end up in the reverse of their previous order.
    if (sortOrder_ == Qt::DescendingOrder) std::reverse(order.begin(), order.end());
    std::vector<std::vector<QVariant>> sorted;
    sorted.reserve(rows_.size());
    // Rows are moved rather than copied into the new order, and rows_ is read again only after it
    // has been replaced.
    for (int i : order) sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);
}

}  // namespace qhfb
