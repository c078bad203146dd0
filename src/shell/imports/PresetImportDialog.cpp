/*
 * Imports a preset sheet of one of six kinds by checking it first and then storing it. prepare
 * resets the window and the kept check for a kind; loadSheet reads and checks a sheet, shows the
 * messages and preview, and enables 导入 only when the check allows it; importSheet writes the
 * checked rows and closes. The PresetSheetCheck kept between loadSheet and importSheet is the only
 * data the import uses, and done clears it on every close so the next run starts fresh. Class
 * moves also ask for a move mode and reopen the task after writing.
 */
#include "shell/imports/PresetImportDialog.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "exchange/Workbook.h"
#include "shell/imports/ExampleSheets.h"
#include "shell/imports/ImportDialog.h"
#include "shell/imports/PreviewTable.h"
#include "shell/imports/SheetImportFrame.h"
#include "shell/main/MainWindow.h"
#include "shell/presets/MoveModeDialog.h"

namespace qhfb {

namespace {

// Each kind has its own example picture; the trailing return covers values outside the six cases.
ExampleSheet exampleOf(PresetKind kind) {
    switch (kind) {
        case PresetKind::Assign:
            return ExampleSheet::Assign;
        case PresetKind::Exclude:
            return ExampleSheet::Exclude;
        case PresetKind::Together:
            return ExampleSheet::Together;
        case PresetKind::Apart:
            return ExampleSheet::Apart;
        case PresetKind::Move:
            return ExampleSheet::Move;
        case PresetKind::HoldBack:
            return ExampleSheet::HoldBack;
    }
    return ExampleSheet::Assign;
}
}  // namespace

PresetImportDialog::PresetImportDialog(MainWindow& w) : QDialog(&w), w_(w) {
    setObjectName(QStringLiteral("PresetImportDialog"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    fileRow_ = new SheetFileRow(this);

    preview_ = new PreviewTable(this);
    preview_->setObjectName(QStringLiteral("previewGrid"));
    preview_->setMinimumSize(400, 240);
    QGroupBox* example = makeExampleBox(this);
    picture_ = new QLabel(example);
    picture_->setObjectName(QStringLiteral("examplePicture"));
    auto* exampleLayout = new QVBoxLayout(example);
    exampleLayout->addWidget(picture_, 0, Qt::AlignHCenter | Qt::AlignTop);
    exampleLayout->addStretch(1);
    // The example box width comes from the Together picture plus a margin and stays the same for
    // every kind.
    example->setMinimumWidth(exampleSheetPicture(ExampleSheet::Together).width() + 24);

    messages_ = makeMessageList(this);
    const ImportButtons b =
        layoutImportWindow(this, fileRow_, preview_, example, messages_, QStringLiteral("导入"));
    importButton_ = b.importButton;
    cancelButton_ = b.cancelButton;
    setMinimumSize(820, 520);
    resize(860, 560);
    setTabOrder(fileRow_->openButton(), preview_);
    setTabOrder(preview_, messages_);
    setTabOrder(messages_, importButton_);
    setTabOrder(importButton_, cancelButton_);

    connect(fileRow_->openButton(), &QPushButton::clicked, this, &PresetImportDialog::openSheet);
    connect(importButton_, &QPushButton::clicked, this, &PresetImportDialog::importSheet);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // Starts in Assign so the window is in a consistent state even before run picks a kind.
    prepare(PresetKind::Assign);
}

// Resets everything that loadSheet fills; the empty check keeps the window's kind so it still
// matches the caption and picture.
void PresetImportDialog::prepare(PresetKind kind) {
    kind_ = kind;
    imported_ = false;
    check_ = PresetSheetCheck{};
    check_.kind = kind;
    setWindowTitle(presetImportCaption(kind));
    picture_->setPixmap(exampleSheetPicture(exampleOf(kind)));
    preview_->setGrid(PreviewGrid{});
    fileRow_->fileName()->clear();
    messages_->clear();
    importButton_->setEnabled(false);
    fileRow_->openButton()->setFocus();
}

// Returns imported_, which only importSheet sets, so closing or cancelling the window returns
// false.
bool PresetImportDialog::run(PresetKind kind) {
    prepare(kind);
    exec();
    return imported_;
}

void PresetImportDialog::openSheet() {
    const QString path = chooseImportSheet(w_, presetOpenTitle(kind_));
    if (!path.isEmpty()) loadSheet(path);
}

// The button is disabled and the check cleared before anything can fail, so a failed read never
// leaves the previous sheet importable. The file name and its folder are kept even when no task is
// open or the sheet cannot be opened.
void PresetImportDialog::loadSheet(const QString& path) {
    importButton_->setEnabled(false);
    check_ = PresetSheetCheck{};
    check_.kind = kind_;
    preview_->clearGrid();
    messages_->clear();
    fileRow_->fileName()->setText(QDir::toNativeSeparators(path));
    rememberSheetFolder(w_, path);
    if (!w_.store().isOpen()) return;
    SheetData sheet;
    if (!openImportSheet(path, w_.prompts(), &sheet)) return;
    check_ = checkPresetSheet(sheet, w_.store().db(), kind_, w_.prompts());
    messages_->setPlainText(check_.messages.join(QLatin1Char('\n')));
    // A check without titles leaves the cleared grid as it is.
    if (!check_.preview.titles.isEmpty()) preview_->setGrid(check_.preview);
    importButton_->setEnabled(check_.importable);
}

// If the main window has no move-mode window this counts as cancelled, and so does any answer
// other than the two modes.
MoveMode PresetImportDialog::askMoveMode() {
    auto* chooser = w_.findChild<MoveModeDialog*>();
    if (!chooser) return MoveMode::Cancelled;
    switch (chooser->choose()) {
        case MoveModeDialog::MoveOnly:
            return MoveMode::MoveOnly;
        case MoveModeDialog::OneForOne:
            return MoveMode::OneForOne;
        default:
            return MoveMode::Cancelled;
    }
}

void PresetImportDialog::importSheet() {
    // Both the button and the check are tested, so a call from code cannot import a sheet that
    // failed or was never checked.
    if (!importButton_->isEnabled() || !check_.importable || !w_.store().isOpen()) return;
    Database& db = w_.store().db();
    if (kind_ == PresetKind::Move) {
        const MoveMode mode = askMoveMode();
        if (mode == MoveMode::Cancelled) return;  // the window stays open
        // A failed write returns before imported_ is set, and the window stays open.
        if (!applyClassMoves(db, check_, mode, w_.prompts())) return;
        w_.reopenTask();
        w_.tell(QStringLiteral("已按表调动 %1 名学生").arg(check_.matched));
    } else {
        if (!storePresets(db, check_)) return;
        w_.workingSet().loadStuTeshu(db);
        int groups = 0;
        // Only rows with a grade id above zero are counted as groups.
        for (const PresetSheetCheck::Row& r : check_.rows) groups += r.gradeId > 0 ? 1 : 0;
        w_.tell(isGroupKind(kind_) ? QStringLiteral("已导入 %1 组学生").arg(groups)
                                   : QStringLiteral("已导入 %1 名学生的预设").arg(check_.matched));
    }
    imported_ = true;
    accept();
}

// Runs on accept, reject and close alike, dropping the check, the preview and the messages before
// the window closes.
void PresetImportDialog::done(int result) {
    check_ = PresetSheetCheck{};
    check_.kind = kind_;
    preview_->clearGrid();
    messages_->clear();
    QDialog::done(result);
}

}  // namespace qhfb
