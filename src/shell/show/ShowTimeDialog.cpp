/*
 * Edits the minimum show time in seconds. The box accepts up to nine digits, and as its text
 * changes the label beside it shows the time in minutes. On each show it loads the stored value.
 * 确定 stores the typed value, with an empty box storing 0 for no minimum, and shows a note through
 * Prompts for 50 seconds or more. 恢复默认 stores 0. Both accept; 取消 changes nothing. Only
 * Settings::minShowSeconds is written, and nothing is saved to disk here.
 */
#include "shell/show/ShowTimeDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "settings/Settings.h"

namespace qhfb {

namespace {
const QString kTitle = QStringLiteral("延时关闭演示（按ESC键可随时退出演示）");
const QString kSecondsLabel = QStringLiteral("最短演示时长:");
const QString kSeconds = QStringLiteral("秒");
const QString kAbout = QStringLiteral("秒 ≈ ");
const QString kMinutes = QStringLiteral("分钟");
const QString kExplanation = QStringLiteral(
    "默认不填：完成分班后马上结束全屏。\n"
    "填写后：全屏演示从开始分班算起，不到设定的时长不会结束；此设置不影响分班结果。\n"
    "演示中按ESC键可随时退出演示。\n"
    "适用于公开分班现场：学生较少时分班很快就完成，设定时长可让现场观众看清分班过程。");
// Shown when a long show time is confirmed.
const QString kLongNote = QStringLiteral("说明：延时演示阶段，按ESC键可退出，不影响正常分班");
// A confirmed time of 50 seconds or more shows kLongNote; 49 does not.
constexpr int kLongNoteAbove = 49;
}  // namespace

ShowTimeDialog::ShowTimeDialog(Settings& settings, Prompts& prompts, QWidget* parent)
    : QDialog(parent), settings_(settings), prompts_(prompts) {
    setObjectName(QStringLiteral("ShowTimeDialog"));
    setWindowTitle(kTitle);
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(kSecondsLabel, this));
    secondsEdit_ = new QLineEdit(this);
    secondsEdit_->setObjectName(QStringLiteral("secondsEdit"));
    secondsEdit_->setAlignment(Qt::AlignRight);
    secondsEdit_->setFixedWidth(90);
    // Digits only; the box takes nothing else.
    secondsEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), secondsEdit_));
    // The nine-digit cap keeps every accepted value below 1,000,000,000, inside int, so the box's
    // text converts with toInt in confirmTime unless it is empty.
    row->addWidget(secondsEdit_);
    unitLabel_ = new QLabel(kSeconds, this);
    unitLabel_->setObjectName(QStringLiteral("unitLabel"));
    unitLabel_->setMinimumWidth(130);
    row->addWidget(unitLabel_);
    row->addStretch(1);
    v->addLayout(row);

    auto* explanation = new QLabel(kExplanation, this);
    explanation->setObjectName(QStringLiteral("explanationLabel"));
    explanation->setWordWrap(true);
    explanation->setStyleSheet(QStringLiteral("color: #555;"));
    v->addWidget(explanation);

    auto* buttons = new QHBoxLayout;
    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Enter in the seconds box confirms.
    okButton->setDefault(true);
    auto* defaultButton = new QPushButton(QStringLiteral("恢复默认"), this);
    defaultButton->setObjectName(QStringLiteral("defaultButton"));
    defaultButton->setAutoDefault(false);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(defaultButton);
    buttons->addWidget(cancelButton);
    v->addLayout(buttons);

    connect(secondsEdit_, &QLineEdit::textChanged, this, [this] { updateUnit(); });
    connect(okButton, &QPushButton::clicked, this, &ShowTimeDialog::confirmTime);
    connect(defaultButton, &QPushButton::clicked, this, &ShowTimeDialog::restoreDefault);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(secondsEdit_, okButton);
    setTabOrder(okButton, defaultButton);
    setTabOrder(defaultButton, cancelButton);
    setMinimumSize(420, 210);
}

// An empty box fails the conversion and gives plain "秒"; "90" gives "秒 ≈ 1.5分钟", and "0" gives "秒
// ≈ 0.0分钟".
QString ShowTimeDialog::unitText(const QString& text) {
    bool ok = false;
    const qlonglong seconds = text.toLongLong(&ok);
    if (!ok) return kSeconds;
    return kAbout + QString::number(static_cast<double>(seconds) / 60.0, 'f', 1) + kMinutes;
}

void ShowTimeDialog::updateUnit() { unitLabel_->setText(unitText(secondsEdit_->text())); }

// A stored zero or negative value shows as an empty box, the "not filled in" state the explanation
// describes.
void ShowTimeDialog::showEvent(QShowEvent* event) {
    secondsEdit_->setText(settings_.minShowSeconds < 1 ? QString()
                                                       : QString::number(settings_.minShowSeconds));
    updateUnit();
    secondsEdit_->setFocus();
    secondsEdit_->selectAll();
    QDialog::showEvent(event);
}

// An empty box fails toInt and stores 0; "120" stores 120 and, being above 49, shows the note
// before the dialog closes.
void ShowTimeDialog::confirmTime() {
    bool ok = false;
    const int seconds = secondsEdit_->text().toInt(&ok);
    settings_.minShowSeconds = ok ? seconds : 0;
    if (settings_.minShowSeconds > kLongNoteAbove) prompts_.message(kLongNote);
    accept();
}

// Stores 0 and closes at once, without touching the box.
void ShowTimeDialog::restoreDefault() {
    settings_.minShowSeconds = 0;
    accept();
}

}  // namespace qhfb
