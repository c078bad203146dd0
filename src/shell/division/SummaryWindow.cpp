/*
 * Shows a statistics table built by ReShowBd for the current SummaryMode, with lines about how
 * evenly the classes came out and any unmet presets beneath it. prepareAfterRun and
 * prepareForSchool set the mode, caption and visible buttons, then call reshow. reshow refills the
 * grid; spreadColumns fits column widths on every refill, show and resize. Export and print take
 * shownTable, so they follow what the user sees: columns in dragged order and rows in sorted
 * order. 再排一次 accepts the dialog with repeat_ set, while 关闭 rejects it.
 */
#include "shell/division/SummaryWindow.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Prompts.h"
#include "division/Fingerprint.h"
#include "shell/main/MainWindow.h"
#include "shell/stats/ListOutput.h"
#include "stats/BalanceReport.h"
#include "stats/Export.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kDataLabel = QStringLiteral("统计数据：");
const QString kShowHint = QStringLiteral("显示数据");
const QString kExport = QStringLiteral("导出");
const QString kExportHint = QStringLiteral("导出统计数据");
const QString kPrint = QStringLiteral("打印");
const QString kPrintHint = QStringLiteral("打印统计表");
const QString kRepeat = QStringLiteral("再排一次");
const QString kRepeatHint = QStringLiteral("再排一次班");
const QString kClose = QStringLiteral("关闭");
const QString kExportWord = QStringLiteral("分班统计");
constexpr int kCellPadding = 16;    // pixels a grid column keeps beyond its widest text
constexpr int kMinTextColumn = 80;  // narrowest a text column is squeezed to before the grid scrolls
// Odd grades on a light background, even ones on the button face, so that grades alternate.
const QColor kOddGrade(251, 249, 240);

// Sorts numbers as numbers and everything else as text.
class Cell : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    // Both cells must carry a valid numeric UserRole to compare as numbers: 9 then sorts before
    // 10, whereas as text "10" comes before "9". A mixed pair falls back to text.
    bool operator<(const QTableWidgetItem& other) const override {
        bool a = false, b = false;
        const double x = data(Qt::UserRole).toDouble(&a);
        const double y = other.data(Qt::UserRole).toDouble(&b);
        if (a && b && data(Qt::UserRole).isValid() && other.data(Qt::UserRole).isValid()) return x < y;
        return text() < other.text();
    }
};

}  // namespace

QString SummaryWindow::proposedName(const QString& word) {
    // Appends the local time as fourteen digits down to the second, so names proposed in different
    // seconds differ.
    return word + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

SummaryWindow::SummaryWindow(MainWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("SummaryWindow"));
    setWindowTitle(kSummaryCaption);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    infoLabel_ = new QLabel(this);
    infoLabel_->setObjectName(QStringLiteral("infoLabel"));
    QFont big = infoLabel_->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    infoLabel_->setFont(big);
    toggleButton_ = new QPushButton(this);
    toggleButton_->setObjectName(QStringLiteral("toggleButton"));
    toggleButton_->setToolTip(kShowHint);
    toggleButton_->setAutoDefault(false);
    seedLabel_ = new QLabel(this);
    seedLabel_->setObjectName(QStringLiteral("seedLabel"));
    seedLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    seedLabel_->setStyleSheet(QStringLiteral("color: #555;"));
    auto* dataLabel = new QLabel(kDataLabel, this);
    auto* exportButton = new QPushButton(kExport, this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setToolTip(kExportHint);
    auto* printButton = new QPushButton(kPrint, this);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setToolTip(kPrintHint);
    repeatButton_ = new QPushButton(kRepeat, this);
    repeatButton_->setObjectName(QStringLiteral("repeatButton"));
    repeatButton_->setToolTip(kRepeatHint);
    auto* closeButton = new QPushButton(kClose, this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Only 关闭 is the default; the other buttons are taken off auto-default so Enter always closes
    // rather than exporting or repeating.
    closeButton->setDefault(true);
    for (QPushButton* b : {exportButton, printButton, repeatButton_}) b->setAutoDefault(false);
    // The title and the seed line wrap rather than being cut in a narrow window.
    infoLabel_->setWordWrap(true);
    seedLabel_->setWordWrap(true);
    auto* heading = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(infoLabel_, 1);
    titleRow->addWidget(toggleButton_, 0, Qt::AlignTop);
    heading->addLayout(titleRow);
    heading->addWidget(seedLabel_);
    top->addLayout(heading, 1);
    top->addSpacing(12);
    for (QWidget* w :
         std::initializer_list<QWidget*>{dataLabel, exportButton, printButton, repeatButton_, closeButton})
        top->addWidget(w, 0, Qt::AlignTop);
    v->addLayout(top);

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("summaryGrid"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->setDefaultSectionSize(25);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Columns can be dragged and sorted; shownTable reads both orders back when exporting or
    // printing.
    grid_->horizontalHeader()->setSectionsMovable(true);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    grid_->setSortingEnabled(true);
    // The viewport is filtered for Resize so that columns refit when scroll bars appear or vanish.
    grid_->viewport()->installEventFilter(this);
    v->addWidget(grid_, 1);
    balanceLabel_ = new QLabel(this);
    balanceLabel_->setObjectName(QStringLiteral("balanceLabel"));
    balanceLabel_->setWordWrap(true);
    balanceLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The three labels below the grid stay hidden until they have text; showBalance and
    // setUnmetPresets toggle them.
    balanceLabel_->hide();
    v->addWidget(balanceLabel_);
    unmetLabel_ = new QLabel(this);
    unmetLabel_->setObjectName(QStringLiteral("unmetLabel"));
    unmetLabel_->setWordWrap(true);
    unmetLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    unmetLabel_->setStyleSheet(QStringLiteral("color: red;"));
    unmetLabel_->hide();
    v->addWidget(unmetLabel_);
    hintLabel_ = new QLabel(kBalanceHint, this);
    hintLabel_->setObjectName(QStringLiteral("balanceHintLabel"));
    hintLabel_->setWordWrap(true);
    hintLabel_->setStyleSheet(QStringLiteral("color: #666;"));
    hintLabel_->hide();
    v->addWidget(hintLabel_);

    connect(toggleButton_, &QPushButton::clicked, this, &SummaryWindow::toggleMode);
    connect(exportButton, &QPushButton::clicked, this, &SummaryWindow::exportSummary);
    connect(printButton, &QPushButton::clicked, this, &SummaryWindow::printSummary);
    connect(repeatButton_, &QPushButton::clicked, this, &SummaryWindow::repeatDivision);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumSize(760, 420);
    resize(900, 520);
}

void SummaryWindow::prepareAfterRun(const QList<int>& ticked, bool partial, const QString& seedLine,
                                    const QString& fingerprint) {
    ticked_ = ticked;
    // The mode comes from the database and the ticked grades; repeat_ is reset so that only a
    // later 再排一次 sets it.
    mode_ = summaryModeAfterRun(main_.store().db(), ticked);
    repeat_ = false;
    setWindowTitle(kSummaryAfterRun);
    repeatButton_->show();
    // The toggle between listed grades and the whole school is offered only when the run covered
    // part of the school.
    toggleButton_->setVisible(partial);
    // The fingerprint's line follows the seed line after a full-width space; its full text is put
    // in the tooltip. An empty seed line hides the label even when a fingerprint is present.
    seedLabel_->setText(fingerprint.isEmpty() ? seedLine
                                              : seedLine + QStringLiteral("　") + fingerprintLine(fingerprint));
    seedLabel_->setToolTip(fingerprint);
    seedLabel_->setVisible(!seedLine.isEmpty());
    // runNotes_ is kept for export and print, so they carry the seed and fingerprint of the run
    // shown.
    runNotes_ = runNotes(seedLine, fingerprint);
    reshow();
}

void SummaryWindow::prepareForSchool() {
    ticked_.clear();
    mode_ = SummaryMode::school();
    repeat_ = false;
    setWindowTitle(kSummaryCaption);
    repeatButton_->hide();
    toggleButton_->hide();
    seedLabel_->hide();
    // Unmet presets belong to a run, so the school view clears them together with the run notes.
    setUnmetPresets({});
    runNotes_.clear();
    reshow();
}

void SummaryWindow::showBalance() {
    // How even the classes of the listed grades came out: per grade a line, and one for the score layers.
    QStringList lines;
    try {
        // In whole-school mode the report is asked for with an empty grade list, otherwise for the
        // grades in the mode.
        Database& db = main_.store().db();
        const WorkingSet* ws = &main_.workingSet();
        for (const GradeBalance& b :
             mode_.wholeSchool ? balanceReport(db, {}, ws) : balanceReportOf(db, mode_.grades, ws))
            lines << balanceLines(b);
    } catch (const DbError&) {
        // A database error drops every line gathered, which hides both the balance label and its
        // hint.
        lines.clear();
    }
    balanceLabel_->setText(lines.join(QLatin1Char('\n')));
    balanceLabel_->setVisible(!lines.isEmpty());
    hintLabel_->setVisible(!lines.isEmpty());
}

void SummaryWindow::toggleMode() {
    mode_.wholeSchool = !mode_.wholeSchool;
    // The listed grades are reset to the ticked ones on each flip, so switching back after viewing
    // the whole school shows the run's grades again.
    mode_.grades = ticked_;
    reshow();
}

void SummaryWindow::reshow() {
    result_ = ReShowBd(main_.store().db(), mode_);
    infoLabel_->setText(result_.info);
    toggleButton_->setText(result_.toggleCaption);
    const StatTable& t = result_.table;
    // Sorting is off while filling, because with it on the table re-sorts as each item is set and
    // rows would scatter.
    grid_->setSortingEnabled(false);
    grid_->clear();
    grid_->setColumnCount(t.columnCount());
    grid_->setRowCount(t.rowCount());
    grid_->setHorizontalHeaderLabels(t.titles);
    const QColor evenGrade = palette().color(QPalette::Button);
    for (int r = 0; r < t.rowCount(); ++r) {
        // Rows beyond rowGrade count as grade 0, which is even, so they get the button-face
        // colour.
        const int grade = r < static_cast<int>(t.rowGrade.size()) ? t.rowGrade[static_cast<size_t>(r)] : 0;
        const QColor back = grade % 2 == 1 ? kOddGrade : evenGrade;
        for (int c = 0; c < t.columnCount(); ++c) {
            auto* cell = new Cell(t.text(r, c));
            const QVariant value = t.value(r, c);
            // Only numeric values are stored under UserRole, so Cell sorts these numerically and
            // all others as text.
            if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                value.typeId() == QMetaType::Double)
                cell->setData(Qt::UserRole, value);
            cell->setTextAlignment(Qt::AlignCenter);
            cell->setBackground(back);
            cell->setForeground(Qt::black);
            grid_->setItem(r, c, cell);
        }
    }
    for (int c = 0; c < t.columnCount(); ++c) grid_->setColumnHidden(c, t.isHidden(c));
    spreadColumns();
    showBalance();
    // The sort mark is cleared so that turning sorting back on keeps the rows in the table's own
    // order.
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid_->setSortingEnabled(true);
}

// Every visible column as wide as its widest text; room left over is shared out evenly. When the
// texts need more room than the grid has, the widest columns give way down to a common width (a
// tooltip then carries a cut cell's full text) and the grid scrolls sideways below 80 pixels.
void SummaryWindow::spreadColumns() {
    // Setting widths can resize the viewport; the flag stops eventFilter from starting this again,
    // and the rollback clears it on every return.
    const QScopedValueRollback<bool> guard(spreading_, true);
    const StatTable& t = result_.table;
    const QFontMetrics cells(grid_->font());
    const QFontMetrics titles(grid_->horizontalHeader()->font());
    std::vector<int> cols, want;
    for (int c = 0; c < t.columnCount(); ++c) {
        if (t.isHidden(c)) continue;
        // A title needs its text, the padding and 10 more pixels for the sort mark; a cell needs
        // only its text plus padding.
        int w = titles.horizontalAdvance(t.titles[c]) + kCellPadding + 10;  // the sort mark
        for (int r = 0; r < grid_->rowCount(); ++r)
            if (const QTableWidgetItem* item = grid_->item(r, c))
                w = std::max(w, cells.horizontalAdvance(item->text()) + kCellPadding);
        cols.push_back(c);
        want.push_back(w);
    }
    // With no visible column there is nothing to size, and the share below would divide by zero.
    if (cols.empty()) return;
    const int room = grid_->viewport()->width();
    std::vector<int> widths = want;
    int total = 0;
    for (int w : want) total += w;
    if (total <= room) {
        // The leftover is split by integer division: with 400 pixels of room and wants totalling
        // 350 over 3 columns, each gains 16, and 2 pixels stay unused.
        const int extra = (room - total) / static_cast<int>(cols.size());
        for (int& w : widths) w += extra;
    } else {
        // The common width L that makes every column min(want, L) fill the room.
        std::vector<int> sorted = want;
        std::sort(sorted.begin(), sorted.end());
        int left = room;
        int limit = sorted.back();
        // Columns are taken narrowest first; a column that fits at its full width is paid from the
        // room. Example: room 300, wants 50, 100 and 200. 50×3 ≤ 300 leaves 250; 100×2 ≤ 250
        // leaves 150; 200×1 > 150 gives a limit of 150. The widths become 50, 100 and 150.
        for (size_t i = 0; i < sorted.size(); ++i) {
            const int rest = static_cast<int>(sorted.size() - i);
            if (sorted[i] * rest > left) {
                // The limit never drops below 80, so a very narrow grid keeps readable columns
                // whose total exceeds the room, and the grid scrolls.
                limit = std::max(kMinTextColumn, left / rest);
                break;
            }
            left -= sorted[i];
        }
        for (int& w : widths) w = std::min(w, limit);
    }
    for (size_t i = 0; i < cols.size(); ++i) {
        const int c = cols[i];
        grid_->setColumnWidth(c, widths[i]);
        for (int r = 0; r < grid_->rowCount(); ++r) {
            QTableWidgetItem* item = grid_->item(r, c);
            if (!item) continue;
            // A tooltip is set only on cells whose text plus padding no longer fits the final
            // width; cells that fit again lose an earlier tooltip.
            const bool cut = cells.horizontalAdvance(item->text()) + kCellPadding > widths[i];
            item->setToolTip(cut ? item->text() : QString());
        }
    }
}

// Widths are fitted again after showing, because the viewport has its real width only then.
void SummaryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    spreadColumns();
}

// While spreadColumns runs, resizes it causes are ignored here.
bool SummaryWindow::eventFilter(QObject* watched, QEvent* event) {
    // The grid's own room changes too when its scroll bars come and go.
    if (watched == grid_->viewport() && event->type() == QEvent::Resize && !spreading_) spreadColumns();
    return QDialog::eventFilter(watched, event);
}

// A dialog resize changes the viewport too; spreadColumns runs directly here.
void SummaryWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    spreadColumns();
}

void SummaryWindow::exportSummary() {
    // Without a ListOutput under the main window, nothing is exported; the run notes are added to
    // the table being exported.
    if (auto* output = main_.findChild<ListOutput*>())
        output->exportStatTable(withNotes(shownTable(), runNotes_), kExportWord, proposedName(kExportWord));
}

void SummaryWindow::printSummary() {
    // The main window's print preview, the same path as its 打印 menu's 分班情况统计表.
    if (auto* output = main_.findChild<ListOutput*>()) output->printSummaryTable(shownTable(), runNotes_);
}

StatTable SummaryWindow::shownTable() const {
    // Columns in the grid's visual order, rows in its (possibly sorted) order.
    const StatTable& t = result_.table;
    StatTable shown;
    const QHeaderView* header = grid_->horizontalHeader();
    std::vector<int> cols;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        // Header sections with no column in the table are skipped, so titles and cells stay
        // aligned.
        if (c < 0 || c >= t.columnCount()) continue;
        cols.push_back(c);
        shown.addColumn(t.titles[c], t.isHidden(c));
    }
    for (int r = 0; r < grid_->rowCount(); ++r) {
        QVariantList row;
        // Cells are copied as their displayed text, not their numeric values, and an empty cell
        // becomes an empty string.
        for (int c : cols) row << (grid_->item(r, c) ? grid_->item(r, c)->text() : QString());
        shown.rows.push_back(row);
        // rowGrade is kept the same length as rows, with 0 for each row.
        shown.rowGrade.push_back(0);
    }
    return shown;
}

QString SummaryWindow::balanceText() const { return balanceLabel_->text(); }

// An empty list hides the label.
void SummaryWindow::setUnmetPresets(const QStringList& lines) {
    unmetLabel_->setText(lines.join(QLatin1Char('\n')));
    unmetLabel_->setVisible(!lines.isEmpty());
}

QString SummaryWindow::unmetText() const { return unmetLabel_->text(); }

void SummaryWindow::repeatDivision() {
    // accept closes with repeat_ set, so 再排一次 can be told apart from 关闭, which rejects with
    // repeat_ still false.
    repeat_ = true;
    accept();
}

}  // namespace qhfb
