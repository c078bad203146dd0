/*
 * A dialog that previews one print job, a table and its page settings, through Qt's preview
 * widget. The widget draws each page by calling printing::render on the printer it is handed, so
 * the on-screen pages and the printed pages come from the same drawing code. The PDF comes from
 * writePdf on the same table and settings. setJob has to run before the dialog is shown: it stores
 * the job, gives its page layout to the shared QPrinter and asks the widget to render again. The
 * toolbar turns pages, zooms and fits, and the "current / total" label follows each change. The
 * PDF path is asked for and reported through Prompts, then passed to an optional file-shower
 * callback.
 */
#include "shell/stats/PrintPreviewWindow.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "stats/Export.h"

namespace qhfb {

namespace {
const QString kTitle = QStringLiteral("打印预览");
const QString kPdfTitle = QStringLiteral("导出PDF");
const QString kPdfFilter = QStringLiteral("PDF 文件 (*.pdf)|*.pdf");
const QString kPdfWord = QStringLiteral("打印");
}  // namespace

PrintPreviewWindow::PrintPreviewWindow(Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("PrintPreviewWindow"));
    setWindowTitle(kTitle);
    setMinimumSize(640, 480);
    resize(900, 700);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QHBoxLayout;
    v->addLayout(bar);
    // Every button is made non-auto-default, so Enter goes only to the default set on print below
    // and not to whichever button has focus.
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    QPushButton* print = button("printButton", QStringLiteral("打印..."));
    QPushButton* pdf = button("pdfButton", kPdfTitle);
    bar->addSpacing(12);
    QPushButton* prev = button("previousPageButton", QStringLiteral("上一页"));
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    pageLabel_->setMinimumWidth(90);
    pageLabel_->setAlignment(Qt::AlignCenter);
    bar->addWidget(pageLabel_);
    QPushButton* next = button("nextPageButton", QStringLiteral("下一页"));
    bar->addSpacing(12);
    QPushButton* zoomIn = button("zoomInButton", QStringLiteral("放大"));
    QPushButton* zoomOut = button("zoomOutButton", QStringLiteral("缩小"));
    QPushButton* fitWidth = button("fitWidthButton", QStringLiteral("适合宽度"));
    QPushButton* wholePage = button("wholePageButton", QStringLiteral("整页"));
    bar->addStretch(1);
    QPushButton* close = button("closeButton", QStringLiteral("关闭"));

    // The layout of the default-constructed setup_ is applied before the widget is built, so the
    // first, empty preview already has page geometry; setJob replaces it.
    printer_->setPageLayout(setup_.pageLayout());
    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    preview_->setObjectName(QStringLiteral("preview"));
    v->addWidget(preview_, 1);
    // paintRequested fires on every updatePreview and again when print() is called, each time with
    // the printer to draw on. Rendering reads table_ and setup_ at that moment, so they must be
    // set before a preview is requested.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { printing::render(*p, table_, setup_); });
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewWindow::updatePageLabel);
    connect(print, &QPushButton::clicked, this, &PrintPreviewWindow::printPages);
    connect(pdf, &QPushButton::clicked, this, &PrintPreviewWindow::exportPdf);
    // The label is refreshed right after the move so it shows the new page number.
    connect(prev, &QPushButton::clicked, this, [this] {
        preview_->setCurrentPage(preview_->currentPage() - 1);
        updatePageLabel();
    });
    connect(next, &QPushButton::clicked, this, [this] {
        preview_->setCurrentPage(preview_->currentPage() + 1);
        updatePageLabel();
    });
    // The lambdas call zoomIn and zoomOut with their default step, so the bool from clicked never
    // reaches their factor parameter.
    connect(zoomIn, &QPushButton::clicked, preview_, [this] { preview_->zoomIn(); });
    connect(zoomOut, &QPushButton::clicked, preview_, [this] { preview_->zoomOut(); });
    connect(fitWidth, &QPushButton::clicked, preview_, &QPrintPreviewWidget::fitToWidth);
    connect(wholePage, &QPushButton::clicked, preview_, &QPrintPreviewWidget::fitInView);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter prints, Esc closes.
    print->setDefault(true);
    // Tab moves through the toolbar in its left-to-right order.
    setTabOrder(print, pdf);
    setTabOrder(pdf, prev);
    setTabOrder(prev, next);
    setTabOrder(next, zoomIn);
    setTabOrder(zoomIn, zoomOut);
    setTabOrder(zoomOut, fitWidth);
    setTabOrder(fitWidth, wholePage);
    setTabOrder(wholePage, close);
}

PrintPreviewWindow::~PrintPreviewWindow() = default;

// Each new job is fitted to width again and then re-rendered through paintRequested. The label
// then shows the new count; for a three-page job it reads "1 / 3".
void PrintPreviewWindow::setJob(const printing::PrintTable& table, const printing::PageSetup& setup) {
    table_ = table;
    setup_ = setup;
    // The layout of the job's page settings: margins in millimetres, the page size kept as chosen.
    printer_->setPageLayout(setup.pageLayout());
    preview_->fitToWidth();
    preview_->updatePreview();
    updatePageLabel();
}

// Reports the widget's count, so it reflects the last rendered job.
int PrintPreviewWindow::pageCount() const { return preview_->pageCount(); }

void PrintPreviewWindow::updatePageLabel() {
    pageLabel_->setText(QStringLiteral("%1 / %2").arg(preview_->currentPage()).arg(preview_->pageCount()));
}

// The dialog edits the same printer_ the preview draws on, so the chosen printer and options take
// effect. Cancelling prints nothing; print() renders the pages anew on that printer.
void PrintPreviewWindow::printPages() {
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    preview_->print();
}

void PrintPreviewWindow::exportPdf() {
    const QDateTime now = QDateTime::currentDateTime();
    // The fields are not zero-padded, so a time of 9:05 ends the name with "9.5".
    const QString proposed = kPdfWord + QStringLiteral(" %1.%2.%3  %4.%5")
                                            .arg(now.date().year())
                                            .arg(now.date().month())
                                            .arg(now.date().day())
                                            .arg(now.time().hour())
                                            .arg(now.time().minute());
    // The save dialog starts on its first, and only, filter.
    int type = 1;
    QString path = prompts_.saveFileNameAndType(kPdfTitle, kPdfFilter, proposed, &type);
    if (path.isEmpty()) return;
    // The case-insensitive test keeps a typed "a.PDF" as it is but turns "a" into "a.pdf".
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    QString error;
    // The file is written from the stored table_ and setup_. On failure the filled-in error is
    // shown and the file manager is not opened.
    if (!printing::writePdf(table_, setup_, path, &error)) {
        prompts_.message(error);
        return;
    }
    prompts_.message(kExportDone);
    // Without setFileShower the callback is empty and nothing is opened.
    if (showFile_) showFile_(path);
}

}  // namespace qhfb
