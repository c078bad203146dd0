#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

namespace qhfb {

class Database;

// What the list shows: a tree node's kind (0 school, 1 grade, 2 class, 3 not yet divided of a grade)
// and its id, the grade's name for kinds 1 and 3.
struct ListScope {
    int kind = 0;
    int id = 0;
    QString gradeName;
};

// The students of one tree node as an in-memory table: stuId, banId, state, orderId, 年级, 班级,
// 姓名, every information item in Fid order, then the four preset marks that drive the colours.
// Edited rows are written straight back to stu; scores are shown divided by 10 and stored x10.
class StudentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum FixedColumn {
        ColStuId = 0,
        ColBanId,
        ColState,
        ColOrderId,
        ColGrade,
        ColClass,
        ColName,
        FirstItemColumn
    };
    static constexpr int kFrozenColumns = 7;

    explicit StudentListModel(QObject* parent = nullptr);

    // Reads the students of scope (deleted ones when `deleted`); keeps the sort order set before.
    void load(Database& db, const ListScope& scope, bool deleted);
    void clear();

    void setHighlight(bool on);
    bool highlight() const { return highlight_; }
    void setEditable(bool on) { editable_ = on; }
    bool editable() const { return editable_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QString columnTitle(int column) const;
    int columnOf(const QString& title) const;  // -1 when absent
    bool isScoreColumn(int column) const;
    bool isPresetColumn(int column) const;  // yufen, bufen, nopai, changed
    int genderColumn() const { return columnOf(QStringLiteral("性别")); }

    int stuId(int row) const;
    int state(int row) const;
    QString name(int row) const;
    int rowOfStudent(int stuId) const;  // -1 when absent

    // The footer: "平均" under 姓名, the average of every score column as "#0.00", empty elsewhere.
    QString footerText(int column) const;

    // Colours of a row drawn in no special state (background, text); invalid = the view's default.
    QColor rowBackground(int row) const;
    QColor rowForeground(int row) const;
    // 0x00BBGGRR as used in the settings file and the task file.
    static QColor fromBgr(quint32 bgr);

signals:
    void footerChanged();

private:
    bool writeRow(int row, int column, const QVariant& value);
    void applySort();

    Database* db_ = nullptr;
    QStringList titles_;
    std::vector<char> score_;
    std::vector<std::vector<QVariant>> rows_;
    int presetStart_ = -1;
    bool highlight_ = true;
    bool editable_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace qhfb
