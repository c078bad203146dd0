/*
 * Builds a modal window that asks for a new item's name, its type (score or text) and whether it
 * counts in the division, then passes the choices to factors::addItem. addTo stores the database
 * pointer, clears newFid_, runs exec() and clears the pointer again, so confirmItem does its work
 * only while a window opened through addTo is up. The window closes only when addItem returns a
 * positive id. Both radio pairs start with nothing checked, and a pair left unanswered reaches
 * addItem as a mode of 0 or a counts of -1.
 */
#include "shell/division/AddItemDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "division/Factors.h"

namespace qhfb {

namespace {
const QString kTitle = QStringLiteral("新增信息项");
const QString kNameLabel = QStringLiteral("信息项名称：");
const QString kTypeLabel = QStringLiteral("类型：");
const QString kScore = QStringLiteral("分数（必须是数字，如：97.5）");
const QString kText = QStringLiteral("文字（如等次、标记、类型）");
const QString kCountLabel = QStringLiteral("分班：");
const QString kCounted = QStringLiteral("参与分班");
const QString kNotCounted = QStringLiteral("不参与分班(即不影响分班)");
const QString kEmptyNote = QStringLiteral("注意：新增信息项的数据是空的。");
}  // namespace

AddItemDialog::AddItemDialog(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("AddItemDialog"));
    setWindowTitle(kTitle);
    auto* v = new QVBoxLayout(this);
    v->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(kNameLabel, this));
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("nameEdit"));
    nameRow->addWidget(nameEdit_, 1);
    v->addLayout(nameRow);

    v->addWidget(new QLabel(kTypeLabel, this));
    scoreRadio_ = new QRadioButton(kScore, this);
    scoreRadio_->setObjectName(QStringLiteral("scoreRadio"));
    textRadio_ = new QRadioButton(kText, this);
    textRadio_->setObjectName(QStringLiteral("textRadio"));
    // A QButtonGroup is exclusive by default, so score and text rule each other out. Nothing is
    // checked at construction, so the group has no choice until the user picks one.
    auto* types = new QButtonGroup(this);
    types->addButton(scoreRadio_);
    types->addButton(textRadio_);
    // Each radio button sits on its own row, indented 24 pixels under its label.
    for (QRadioButton* r : {scoreRadio_, textRadio_}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(24);
        row->addWidget(r);
        v->addLayout(row);
    }

    v->addWidget(new QLabel(kCountLabel, this));
    countedRadio_ = new QRadioButton(kCounted, this);
    countedRadio_->setObjectName(QStringLiteral("countedRadio"));
    notCountedRadio_ = new QRadioButton(kNotCounted, this);
    notCountedRadio_->setObjectName(QStringLiteral("notCountedRadio"));
    auto* counting = new QButtonGroup(this);
    counting->addButton(countedRadio_);
    counting->addButton(notCountedRadio_);
    for (QRadioButton* r : {countedRadio_, notCountedRadio_}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(24);
        row->addWidget(r);
        v->addLayout(row);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // OK is the default button and Cancel is not auto-default, so Enter confirms even while Cancel
    // has focus.
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    v->addSpacing(4);
    v->addLayout(buttons);
    auto* note = new QLabel(kEmptyNote, this);
    note->setObjectName(QStringLiteral("statusLabel"));
    note->setStyleSheet(QStringLiteral("color: #555; border-top: 1px solid #ccc; padding-top: 3px;"));
    v->addWidget(note);

    // OK goes through confirmItem, not accept(), so the window closes only after the item was
    // really added.
    connect(okButton, &QPushButton::clicked, this, &AddItemDialog::confirmItem);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(nameEdit_, scoreRadio_);
    setTabOrder(scoreRadio_, textRadio_);
    setTabOrder(textRadio_, countedRadio_);
    setTabOrder(countedRadio_, notCountedRadio_);
    setTabOrder(notCountedRadio_, okButton);
    setTabOrder(okButton, cancelButton);
    setMinimumSize(340, 290);
}

// newFid_ is reset before exec() so that a cancelled or failed opening returns 0 and not the id
// from an earlier opening. Clearing db_ afterwards makes a later confirmItem call return at once.
int AddItemDialog::addTo(Database& db) {
    db_ = &db;
    newFid_ = 0;
    exec();
    db_ = nullptr;
    return newFid_;
}

void AddItemDialog::showEvent(QShowEvent* event) {
    // Only the name is cleared; the choices keep their last state.
    nameEdit_->clear();
    // Focus goes to the name box at each opening, so typing can start right away.
    nameEdit_->setFocus();
    QDialog::showEvent(event);
}

void AddItemDialog::confirmItem() {
    if (!db_) return;
    factors::NewItem item;
    item.name = nameEdit_->text();
    // When neither type button is checked the mode is 0, and factors::addItem decides what that
    // means.
    item.mode = scoreRadio_->isChecked()  ? factors::kModeScore
                : textRadio_->isChecked() ? factors::kModeText
                                          : 0;
    // 1 for counted, 0 for not counted, -1 when neither button is checked.
    item.counts = countedRadio_->isChecked() ? 1 : notCountedRadio_->isChecked() ? 0 : -1;
    const int fid = factors::addItem(*db_, prompts_, item);
    if (fid <= 0) return;  // the reason was shown; the window stays open
    // The id is stored before accept() so that addTo can return it once exec() ends.
    newFid_ = fid;
    accept();
}

}  // namespace qhfb
