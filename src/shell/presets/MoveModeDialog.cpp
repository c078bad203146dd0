/*
 * Builds the modal chooser between 只调不换 and 一换一 and reports the pick through mode_. Each move
 * button calls pick, which stores its mode and accepts; 取消 rejects and leaves mode_ at Cancelled.
 * choose and showEvent both reset mode_ to Cancelled before the dialog is seen, so a close by Esc
 * or the title bar after an earlier pick still reads as Cancelled.
 */
#include "shell/presets/MoveModeDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace qhfb {

namespace {
const QString kCaption = QStringLiteral("选择调班模式");
const QString kMoveOnly = QStringLiteral("只调不换");
const QString kOneForOne = QStringLiteral("一换一");
const QString kCancel = QStringLiteral("取消(&C)");
const QString kMoveOnlyNote = QStringLiteral("导入时不影响其他人，但会增大各班差异，各班人数也不均匀。");
const QString kOneForOneNote = QStringLiteral("每调一人，系统会寻找最合适的一人进行互换，减小各班差异。");
const QString kStatus = QStringLiteral("注意：导入手工调班会忽略所有预分班条件，强制调入。");
}  // namespace

MoveModeDialog::MoveModeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MoveModeDialog"));
    setWindowTitle(kCaption);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The grid carries its own margins while the outer layout has none, so the status bar sits
    // flush along the bottom edge.
    auto* body = new QGridLayout;
    body->setContentsMargins(24, 24, 24, 16);
    body->setHorizontalSpacing(16);
    body->setVerticalSpacing(18);
    outer->addLayout(body, 1);

    moveOnlyButton_ = new QPushButton(kMoveOnly, this);
    moveOnlyButton_->setObjectName(QStringLiteral("moveOnlyButton"));
    oneForOneButton_ = new QPushButton(kOneForOne, this);
    oneForOneButton_->setObjectName(QStringLiteral("oneForOneButton"));
    cancelButton_ = new QPushButton(kCancel, this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton* b : {moveOnlyButton_, oneForOneButton_}) b->setMinimumSize(120, 40);
    cancelButton_->setMinimumWidth(90);

    auto note = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setWordWrap(true);
        return l;
    };
    body->addWidget(moveOnlyButton_, 0, 0);
    body->addWidget(note(kMoveOnlyNote), 0, 1);
    body->addWidget(oneForOneButton_, 1, 0);
    body->addWidget(note(kOneForOneNote), 1, 1);
    // Column 1, the notes, takes the spare width and the empty row 2 the spare height, which
    // pushes 取消 into the bottom right corner.
    body->setColumnStretch(1, 1);
    body->setRowStretch(2, 1);
    body->addWidget(cancelButton_, 3, 1, Qt::AlignRight);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(false);
    bar->showMessage(kStatus);
    outer->addWidget(bar);

    // Enter takes the exchange, which keeps the classes balanced; Esc cancels.
    oneForOneButton_->setDefault(true);
    // Tab runs 只调不换, 一换一, 取消.
    setTabOrder(moveOnlyButton_, oneForOneButton_);
    setTabOrder(oneForOneButton_, cancelButton_);
    connect(moveOnlyButton_, &QPushButton::clicked, this, [this] { pick(MoveOnly); });
    connect(oneForOneButton_, &QPushButton::clicked, this, [this] { pick(OneForOne); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // A little wider than the classic 511 so that each note wraps at a sentence's end.
    setMinimumSize(580, 247);
    resize(580, 247);
}

void MoveModeDialog::showEvent(QShowEvent* event) {
    // Reset on every showing, also when the dialog is shown without choose.
    mode_ = Cancelled;
    QDialog::showEvent(event);
    // Focus is set after the base showEvent so that it lands on 一换一.
    oneForOneButton_->setFocus();
}

void MoveModeDialog::pick(int mode) {
    mode_ = mode;
    accept();
}

// exec's own result is not used; mode_ alone tells which button ended the dialog, e.g. a click on
// 一换一 returns 2 and Esc returns 0.
int MoveModeDialog::choose() {
    mode_ = Cancelled;
    exec();
    return mode_;
}

}  // namespace qhfb
