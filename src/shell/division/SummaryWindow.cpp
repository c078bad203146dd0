#include "shell/division/SummaryWindow.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Prompts.h"
#include "division/Fingerprint.h"
#include "shell/main/MainWindow.h"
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
const QString kPdfFilter = QStringLiteral("PDF 文件 (*.pdf)|*.PDF");
const QString kPrintFailed = QStringLiteral("无法写入文件：");
// Odd grades on a light background, even ones on the button face, so that grades alternate.
const QColor kOddGrade(251, 249, 240);

// Sorts numbers as numbers and everything else as text.
class Cell : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override {
        bool a = false, b = false;
        const double x = data(Qt::UserRole).toDouble(&a);
        const double y = other.data(Qt::UserRole).toDouble(&b);
        if (a && b && data(Qt::UserRole).isValid() && other.data(Qt::UserRole).isValid()) return x < y;
        return text() < other.text();
    }
};

// The filter index of the export dialog from the extension of the chosen name (.xls by default).
int filterIndexOf(const QString& chosen) {
    const QString ext = QFileInfo(chosen).suffix().toLower();
    if (ext == QLatin1String("htm") || ext == QLatin1String("html")) return 2;
    if (ext == QLatin1String("rtf")) return 3;
    return 1;
}
}  // namespace

QString SummaryWindow::proposedName(const QString& word) {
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
    closeButton->setDefault(true);
    for (QPushButton* b : {exportButton, printButton, repeatButton_}) b->setAutoDefault(false);
    top->addWidget(infoLabel_);
    top->addWidget(toggleButton_);
    top->addStretch(1);
    top->addWidget(dataLabel);
    top->addWidget(exportButton);
    top->addWidget(printButton);
    top->addWidget(repeatButton_);
    top->addWidget(closeButton);
    v->addLayout(top);
    // The run's seed and fingerprint on a line of their own, so that neither is ever cut.
    v->addWidget(seedLabel_);

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("summaryGrid"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->setDefaultSectionSize(25);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->horizontalHeader()->setSectionsMovable(true);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    grid_->setSortingEnabled(true);
    v->addWidget(grid_, 1);
    balanceLabel_ = new QLabel(this);
    balanceLabel_->setObjectName(QStringLiteral("balanceLabel"));
    balanceLabel_->setWordWrap(true);
    balanceLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    balanceLabel_->hide();
    v->addWidget(balanceLabel_);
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
    mode_ = summaryModeAfterRun(main_.store().db(), ticked);
    repeat_ = false;
    setWindowTitle(kSummaryAfterRun);
    repeatButton_->show();
    toggleButton_->setVisible(partial);
    seedLabel_->setText(fingerprint.isEmpty() ? seedLine
                                              : seedLine + QStringLiteral("　") + fingerprintLine(fingerprint));
    seedLabel_->setToolTip(fingerprint);
    seedLabel_->setVisible(!seedLine.isEmpty());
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
    runNotes_.clear();
    reshow();
}

void SummaryWindow::showBalance() {
    // How even the classes of the listed grades came out, one line per grade.
    QStringList lines;
    try {
        Database& db = main_.store().db();
        for (const GradeBalance& b :
             mode_.wholeSchool ? balanceReport(db) : balanceReportOf(db, mode_.grades))
            lines << formatBalanceLine(b);
    } catch (const DbError&) {
        lines.clear();
    }
    balanceLabel_->setText(lines.join(QLatin1Char('\n')));
    balanceLabel_->setVisible(!lines.isEmpty());
    hintLabel_->setVisible(!lines.isEmpty());
}

void SummaryWindow::toggleMode() {
    mode_.wholeSchool = !mode_.wholeSchool;
    mode_.grades = ticked_;
    reshow();
}

void SummaryWindow::reshow() {
    result_ = ReShowBd(main_.store().db(), mode_);
    infoLabel_->setText(result_.info);
    toggleButton_->setText(result_.toggleCaption);
    const StatTable& t = result_.table;
    grid_->setSortingEnabled(false);
    grid_->clear();
    grid_->setColumnCount(t.columnCount());
    grid_->setRowCount(t.rowCount());
    grid_->setHorizontalHeaderLabels(t.titles);
    const QColor evenGrade = palette().color(QPalette::Button);
    for (int r = 0; r < t.rowCount(); ++r) {
        const int grade = r < static_cast<int>(t.rowGrade.size()) ? t.rowGrade[static_cast<size_t>(r)] : 0;
        const QColor back = grade % 2 == 1 ? kOddGrade : evenGrade;
        for (int c = 0; c < t.columnCount(); ++c) {
            auto* cell = new Cell(t.text(r, c));
            const QVariant value = t.value(r, c);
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
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid_->setSortingEnabled(true);
}

// Every visible column gets an equal share of the grid's width.
void SummaryWindow::spreadColumns() {
    const StatTable& t = result_.table;
    const int visible = std::max(1, t.columnCount() - 1);
    const int width = std::max(60, (grid_->viewport()->width() - 15) / visible);
    for (int c = 0; c < t.columnCount(); ++c)
        if (!t.isHidden(c)) grid_->setColumnWidth(c, width);
}

void SummaryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    spreadColumns();
}

void SummaryWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    spreadColumns();
}

void SummaryWindow::exportSummary() {
    Prompts& prompts = main_.prompts();
    const QString chosen = prompts.saveFileName(kExport, kExportFilter, proposedName(kExportWord));
    if (chosen.isEmpty()) return;
    const QString path = EhgdOut(prompts, withNotes(result_.table, runNotes_), chosen, filterIndexOf(chosen));
    if (!path.isEmpty()) main_.showInFileManager(path);
}

void SummaryWindow::printSummary() {
    // Until the print preview exists the table goes to a PDF file, laid out like the printed page.
    Prompts& prompts = main_.prompts();
    QString path = prompts.saveFileName(kPrint, kPdfFilter, proposedName(kSummaryPrintTitle));
    if (path.isEmpty()) return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    const StatTable& t = result_.table;
    QString notes;
    for (const QString& note : runNotes_) notes += QStringLiteral("<p align=center style=\"font-size:8pt\">%1</p>").arg(note.toHtmlEscaped());
    QString html =
        QStringLiteral(
            "<p align=center style=\"font-family:'黑体'; font-size:18pt\">%1<br></p>%2"
            "<table width=100% border=1 cellspacing=0 cellpadding=3 style=\"border-collapse:collapse\">"
            "<tr>")
            .arg(kSummaryPrintTitle.toHtmlEscaped(), notes);
    for (int c = 0; c < t.columnCount(); ++c)
        if (!t.isHidden(c)) html += QStringLiteral("<th>%1</th>").arg(t.titles[c].toHtmlEscaped());
    html += QStringLiteral("</tr>");
    // Rows in the order the grid shows them.
    for (int vr = 0; vr < grid_->rowCount(); ++vr) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < t.columnCount(); ++c) {
            if (t.isHidden(c)) continue;
            const QTableWidgetItem* item = grid_->item(vr, c);
            html += QStringLiteral("<td align=center>%1</td>")
                        .arg(item ? item->text().toHtmlEscaped() : QString());
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(&printer);
    if (!QFileInfo::exists(path)) {
        prompts.message(kPrintFailed + path);
        return;
    }
    main_.showInFileManager(path);
}

QString SummaryWindow::balanceText() const { return balanceLabel_->text(); }

void SummaryWindow::repeatDivision() {
    repeat_ = true;
    accept();
}

}  // namespace qhfb
