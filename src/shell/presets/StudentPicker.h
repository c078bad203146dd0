#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <vector>

#include "presets/PresetStore.h"
#include "shell/presets/PickerRows.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QWidget;

namespace qhfb {

class FrozenTableView;
class MainWindow;

// The students in school as the picker lists them: stuId (hidden), 年级, 班级, 姓名, sortable.
class PickerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColStuId, ColGrade, ColClass, ColName, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<PickerRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const PickerRow& row(int r) const { return rows_[order_[r]]; }
    int rowOfStudent(int stuId) const;  // -1 when absent
    // The 查找 search from row `current` (see findNextRow).
    int findNext(int current, const QString& text) const { return findNextRow(rows_, order_, current, text); }

private:
    std::vector<PickerRow> rows_;
    QList<int> order_;  // display row -> index into rows_
};

// Picks a student, and a class or further students, for one kind of preset, and stores the preset
// on 确定: pre-assign or exclude (a class of the student's own grade), hold back, or a together or
// apart group (students of one grade picked by double click).
class StudentPicker : public QDialog {
    Q_OBJECT
public:
    enum class Mode { PreAssign, Exclude, HoldBack, Together, Apart };

    explicit StudentPicker(MainWindow& main, QWidget* parent = nullptr);

    // Prepares the picker for mode, the grid on stuId (0 = none) without showing it.
    void start(Mode mode, int stuId);
    // Prepares and shows the picker modally; true when a preset was stored.
    bool pick(Mode mode, int stuId);

    Mode mode() const { return mode_; }
    int currentStudent() const;
    // Makes the student's row current; with an unknown student the last row.
    void goToStudent(int stuId);
    const presets::GroupDraft& draft() const { return draft_; }

    PickerModel* model() const { return model_; }
    FrozenTableView* grid() const { return grid_; }
    QLineEdit* searchEdit() const { return searchEdit_; }
    QPushButton* findButton() const { return findButton_; }
    QWidget* classPanel() const { return classPanel_; }
    QLabel* panelLabel() const { return panelLabel_; }
    QListWidget* choiceList() const { return choiceList_; }
    QLabel* hintLabel() const { return hintLabel_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QStatusBar* statusBar() const { return statusBar_; }

public slots:
    // 查找: the next student whose name or initials contain the search text ("未找到" when none).
    bool findStudent();
    // A double click on the grid: add to the group, or take the hold-back at once.
    void pickCurrent();
    // 确定: stores the preset; the picker stays open while something is missing.
    void confirm();
    // A click on a column title: ascending first, then alternating on every further click.
    void sortByColumn(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void currentChanged();
    void showStudentAtBar(int stuId);
    void setCurrentRow(int row);
    bool groupMode() const { return mode_ == Mode::Together || mode_ == Mode::Apart; }

    MainWindow& main_;
    Mode mode_ = Mode::PreAssign;
    bool starting_ = false;
    presets::GroupDraft draft_;
    bool stored_ = false;
    // The sort the user chose; kept here because the header flips its own marker before it reports
    // the click, and the frozen columns' header flips a marker of its own.
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;

    PickerModel* model_;
    FrozenTableView* grid_;
    QLineEdit* searchEdit_;
    QPushButton* findButton_;
    QWidget* classPanel_;
    QLabel* panelLabel_;
    QListWidget* choiceList_;
    QLabel* hintLabel_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QStatusBar* statusBar_;
};

}  // namespace qhfb
