/*
 * Builds the settings window of the full-screen show. It has a top strip with the exit and start
 * commands and a note, above a panel with the title text, three colour swatches and the
 * minimum-time, restore and back buttons. Each edit writes straight into the shared Settings and
 * emits settingsChanged, so a listener can repaint at once; the settings are written out only by
 * the saveSettings hook, which done() calls on every close. setShowLayout switches between two
 * fixed sizes and re-places the window, and showEvent reloads the controls from Settings each time
 * the dialog appears.
 */
#include "shell/show/ShowSettingsDialog.h"

#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "settings/Settings.h"
#include "shell/show/ShowColors.h"
#include "shell/show/ShowTimeDialog.h"

namespace qhfb {

namespace {
const QString kTitle = QStringLiteral("全屏演示设置");
const QString kExitShow = QStringLiteral("退出全屏");
const QString kStart = QStringLiteral("开始分班");
const QString kSlowNote = QStringLiteral("在全屏展模式下分班，速度可能相对会稍慢。");
const QString kTitleText = QStringLiteral("标题文字:");
const QString kTextColors = QStringLiteral("文字颜色:");
const QString kBackColor = QStringLiteral("背景颜色:");
const QString kTitleSwatch = QStringLiteral("标题");
const QString kNameSwatch = QStringLiteral("字幕");
const QString kMinTime = QStringLiteral("延时关闭演示...");
const QString kRestore = QStringLiteral("恢复默认");
const QString kBack = QStringLiteral("返回");
constexpr int kWidth = 440;
constexpr int kShowHeight = 305, kOptionsHeight = 195;
constexpr int kShowPanelTop = 90, kOptionsPanelTop = 5;

// A plain framed box with no click handling of its own; the constructor installs the dialog's
// event filter on it, and autoFillBackground lets the palette colour that paintSwatch sets fill
// it.
QFrame* swatch(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::Box);
    f->setFixedSize(36, 22);
    f->setAutoFillBackground(true);
    f->setCursor(Qt::PointingHandCursor);
    return f;
}

// The stored value is 0x00BBGGRR, so for example 0x0000FF paints the box pure red.
void paintSwatch(QFrame* f, quint32 bgr) {
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colorFromBgr(bgr));
    f->setPalette(p);
}
}  // namespace

// Zero or a negative count means no minimum and gives the bare caption; 30 gives "延时关闭演示(30秒)".
QString ShowSettingsDialog::minTimeCaption(int seconds) {
    if (seconds < 1) return kMinTime;
    return QStringLiteral("延时关闭演示(") + QString::number(seconds) + QStringLiteral("秒)");
}

ShowSettingsDialog::ShowSettingsDialog(Settings& settings, Prompts& prompts, QWidget* parent)
    : QDialog(parent), settings_(settings), prompts_(prompts) {
    setObjectName(QStringLiteral("ShowSettingsDialog"));
    setWindowTitle(kTitle);
    // Returns an invalid colour when the dialog is cancelled, and the choose methods then leave
    // Settings untouched.
    chooseColor = [this](const QColor& initial) { return QColorDialog::getColor(initial, this, QString()); };

    // The show layout's commands above the settings panel.
    showPart_ = new QWidget(this);
    showPart_->setObjectName(QStringLiteral("showPart"));
    auto* exitButton = new QPushButton(kExitShow, showPart_);
    exitButton->setObjectName(QStringLiteral("exitShowButton"));
    // With autoDefault off, a focused exit or start button never takes Enter, which stays with 返回.
    exitButton->setAutoDefault(false);
    auto* startButton = new QPushButton(kStart, showPart_);
    startButton->setObjectName(QStringLiteral("startButton"));
    startButton->setAutoDefault(false);
    for (QPushButton* b : {exitButton, startButton}) b->setMinimumSize(120, 34);
    statusLabel_ = new QLabel(kSlowNote, showPart_);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    auto* top = new QVBoxLayout(showPart_);
    top->setContentsMargins(12, 10, 12, 4);
    auto* topButtons = new QHBoxLayout;
    topButtons->addWidget(exitButton);
    topButtons->addStretch(1);
    topButtons->addWidget(startButton);
    top->addLayout(topButtons);
    top->addWidget(statusLabel_);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("settingsPanel"));
    auto* g = new QGridLayout(panel_);
    g->setContentsMargins(12, 6, 12, 8);
    g->setVerticalSpacing(10);
    g->addWidget(new QLabel(kTitleText, panel_), 0, 0);
    titleEdit_ = new QLineEdit(panel_);
    titleEdit_->setObjectName(QStringLiteral("titleEdit"));
    g->addWidget(titleEdit_, 0, 1, 1, 4);

    g->addWidget(new QLabel(kTextColors, panel_), 1, 0);
    titleSwatch_ = swatch(panel_, "titleSwatch");
    titleSwatchLabel_ = new QLabel(kTitleSwatch, panel_);
    nameSwatch_ = swatch(panel_, "nameSwatch");
    nameSwatchLabel_ = new QLabel(kNameSwatch, panel_);
    auto* colours = new QHBoxLayout;
    colours->addWidget(titleSwatch_);
    colours->addWidget(titleSwatchLabel_);
    colours->addSpacing(18);
    colours->addWidget(nameSwatch_);
    colours->addWidget(nameSwatchLabel_);
    colours->addStretch(1);
    g->addLayout(colours, 1, 1, 1, 4);

    g->addWidget(new QLabel(kBackColor, panel_), 2, 0);
    backSwatch_ = swatch(panel_, "backSwatch");
    auto* back = new QHBoxLayout;
    back->addWidget(backSwatch_);
    back->addStretch(1);
    g->addLayout(back, 2, 1, 1, 4);
    // Filtered so that a press on either the box or its word opens the colour dialog; the
    // background swatch has no word of its own.
    for (QWidget* w : {static_cast<QWidget*>(titleSwatch_), static_cast<QWidget*>(titleSwatchLabel_),
                       static_cast<QWidget*>(nameSwatch_), static_cast<QWidget*>(nameSwatchLabel_),
                       static_cast<QWidget*>(backSwatch_)})
        w->installEventFilter(this);

    minTimeButton_ = new QPushButton(kMinTime, panel_);
    minTimeButton_->setObjectName(QStringLiteral("minTimeButton"));
    minTimeButton_->setAutoDefault(false);
    auto* restoreButton = new QPushButton(kRestore, panel_);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    restoreButton->setAutoDefault(false);
    auto* closeButton = new QPushButton(kBack, panel_);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Enter in the title box presses 返回, which rejects and so still saves through done().
    closeButton->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(minTimeButton_);
    bottom->addStretch(1);
    bottom->addWidget(restoreButton);
    bottom->addWidget(closeButton);
    g->addLayout(bottom, 3, 0, 1, 5);
    g->setColumnStretch(4, 1);

    // textEdited rather than textChanged, so refresh()'s setText neither writes back nor emits;
    // each keystroke updates the show title live.
    connect(titleEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        settings_.fullCaption = text;
        emit settingsChanged();
    });
    connect(exitButton, &QPushButton::clicked, this, [this] {
        emit exitShowRequested();
        reject();
    });
    // Rejecting first closes the dialog and runs the save in done() before any startRequested
    // listener runs.
    connect(startButton, &QPushButton::clicked, this, [this] {
        reject();
        emit startRequested();
    });
    connect(minTimeButton_, &QPushButton::clicked, this, &ShowSettingsDialog::editMinTime);
    connect(restoreButton, &QPushButton::clicked, this, &ShowSettingsDialog::restoreDefaults);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(titleEdit_, minTimeButton_);
    setTabOrder(minTimeButton_, restoreButton);
    setTabOrder(restoreButton, closeButton);
    // The constructor ends in the show layout, matching the default of showLayout_.
    setShowLayout(true);
}

// Show layout: 440x305 with the panel from y 90, so 215 high under the command strip. Options
// layout: 440x195 with the strip hidden and the panel from y 5, 190 high. Children are placed by
// hand, and the window is re-placed because its height changed.
void ShowSettingsDialog::setShowLayout(bool show) {
    showLayout_ = show;
    showPart_->setVisible(show);
    const int top = show ? kShowPanelTop : kOptionsPanelTop;
    const int height = show ? kShowHeight : kOptionsHeight;
    setFixedSize(kWidth, height);
    showPart_->setGeometry(0, 0, kWidth, kShowPanelTop);
    panel_->setGeometry(0, top, kWidth, height - top);
    placeOnScreen();
}

// With no primary screen the window stays where it is.
void ShowSettingsDialog::placeOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // For an available area of 1920x1040 at the origin: x is (1920-440)/2 = 740, the show layout's
    // top sits at y 520 and the options layout's at (1040-195)/2 = 422.
    const int x = area.x() + (area.width() - width()) / 2;
    // The show layout keeps the upper half of the screen free for the title.
    const int y = showLayout_ ? area.y() + area.height() / 2 : area.y() + (area.height() - height()) / 2;
    move(x, y);
}

// Reloads every control from Settings; each colour change calls it so the swatches show the stored
// value.
void ShowSettingsDialog::refresh() {
    titleEdit_->setText(settings_.fullCaption);
    paintSwatch(titleSwatch_, settings_.fullFontColor);
    paintSwatch(nameSwatch_, settings_.fullFontColor2);
    paintSwatch(backSwatch_, settings_.fullBackColor);
    minTimeButton_->setText(minTimeCaption(settings_.minShowSeconds));
}

// Settings are shared and may change while the dialog is hidden, so they are reloaded on every
// show; the title is selected so typing replaces it.
void ShowSettingsDialog::showEvent(QShowEvent* event) {
    refresh();
    placeOnScreen();
    titleEdit_->setFocus();
    titleEdit_->selectAll();
    QDialog::showEvent(event);
}

// accept, reject, Escape and the close box all end here in QDialog, so every way of closing saves;
// an unset hook is skipped.
void ShowSettingsDialog::done(int result) {
    if (saveSettings) saveSettings();
    QDialog::done(result);
}

// Only mouse presses on the watched swatches and labels are consumed, returning true so the press
// goes no further; everything else takes the normal path.
bool ShowSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == titleSwatch_ || watched == titleSwatchLabel_) {
            chooseTitleColor();
            return true;
        }
        if (watched == nameSwatch_ || watched == nameSwatchLabel_) {
            chooseNameColor();
            return true;
        }
        if (watched == backSwatch_) {
            chooseBackColor();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// When chooseColor is unset or cancelled, the colour is invalid, so nothing is stored and no
// signal goes out.
void ShowSettingsDialog::chooseTitleColor() {
    const QColor c = chooseColor ? chooseColor(colorFromBgr(settings_.fullFontColor)) : QColor();
    if (!c.isValid()) return;
    settings_.fullFontColor = bgrFromColor(c);
    refresh();
    emit settingsChanged();
}

// fullFontColor2 is the pen colour ShowWindow uses for the names it draws.
void ShowSettingsDialog::chooseNameColor() {
    const QColor c = chooseColor ? chooseColor(colorFromBgr(settings_.fullFontColor2)) : QColor();
    if (!c.isValid()) return;
    settings_.fullFontColor2 = bgrFromColor(c);
    refresh();
    emit settingsChanged();
}

// A new background makes ShowWindow rebuild its canvas, which clears the names already drawn.
void ShowSettingsDialog::chooseBackColor() {
    const QColor c = chooseColor ? chooseColor(colorFromBgr(settings_.fullBackColor)) : QColor();
    if (!c.isValid()) return;
    settings_.fullBackColor = bgrFromColor(c);
    refresh();
    emit settingsChanged();
}

// A default-constructed Settings supplies the values; only the caption and the three colours are
// reset, and minShowSeconds is left as it is.
void ShowSettingsDialog::restoreDefaults() {
    const Settings defaults;
    settings_.fullCaption = defaults.fullCaption;
    settings_.fullFontColor = defaults.fullFontColor;
    settings_.fullFontColor2 = defaults.fullFontColor2;
    settings_.fullBackColor = defaults.fullBackColor;
    refresh();
    emit settingsChanged();
}

// ShowTimeDialog writes minShowSeconds into the shared Settings itself, so the caption is re-read
// after either outcome; no settingsChanged is emitted here.
void ShowSettingsDialog::editMinTime() {
    ShowTimeDialog dialog(settings_, prompts_, this);
    dialog.exec();
    minTimeButton_->setText(minTimeCaption(settings_.minShowSeconds));
}

}  // namespace qhfb
