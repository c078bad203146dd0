/*
 * A frameless window that serves as the stage for a division run. Title and credit labels sit over
 * an off-screen image; each drawName call adds one name at a random place, and paintEvent copies
 * the image to the screen. applySettings pulls the caption and colours from the shared Settings on
 * construction, on each show and whenever the owned ShowSettingsDialog emits settingsChanged.
 * While running_ is set, the window refuses to close and ignores mouse commands. Otherwise a left
 * click toggles the settings dialog and a right click opens a menu to start, open the settings or
 * exit.
 */
#include "shell/show/ShowWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>

#include "settings/Settings.h"
#include "shell/show/ShowColors.h"
#include "shell/show/ShowSettingsDialog.h"

namespace qhfb {

namespace {
const QString kMenuStart = QStringLiteral("开始分班");
const QString kMenuSettings = QStringLiteral("显示设置");
const QString kMenuExit = QStringLiteral("退出全屏");
const QString kCredit = QStringLiteral("青禾分班 · 阳光编班");
constexpr int kTitlePixels = 67;
constexpr int kNamePoints = 14;
constexpr int kRunInfoPixels = 26;

// Gives the "#rrggbb" form for a style sheet; 0x0000FF becomes "#ff0000".
QString colorCss(quint32 bgr) { return colorFromBgr(bgr).name(); }
}  // namespace

ShowWindow::ShowWindow(Settings& settings, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), settings_(settings) {
    setObjectName(QStringLiteral("ShowWindow"));
    setWindowTitle(QStringLiteral("青禾分班"));
    setFocusPolicy(Qt::StrongFocus);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPixelSize(kTitlePixels);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    // Clicks on the title count as clicks on the show.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    credit_ = new QLabel(kCredit, this);
    credit_->setObjectName(QStringLiteral("creditLabel"));
    credit_->setAttribute(Qt::WA_TransparentForMouseEvents);
    runInfo_ = new QLabel(this);
    runInfo_->setObjectName(QStringLiteral("runInfoLabel"));
    runInfo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont infoFont(QStringLiteral("Tahoma"));
    infoFont.setPixelSize(kRunInfoPixels);
    runInfo_->setFont(infoFont);
    runInfo_->hide();

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("showMenu"));
    QAction* start = menu_->addAction(kMenuStart);
    start->setObjectName(QStringLiteral("actionShowStart"));
    QAction* set = menu_->addAction(kMenuSettings);
    set->setObjectName(QStringLiteral("actionShowSettings"));
    QAction* exit = menu_->addAction(kMenuExit);
    exit->setObjectName(QStringLiteral("actionShowExit"));
    connect(start, &QAction::triggered, this, &ShowWindow::startRequested);
    connect(set, &QAction::triggered, this, &ShowWindow::openSettings);
    connect(exit, &QAction::triggered, this, &ShowWindow::exitShow);

    // A child of the window, so it is deleted with it; settingsChanged drives live updates through
    // applySettings.
    settingsDialog_ = new ShowSettingsDialog(settings_, prompts, this);
    connect(settingsDialog_, &ShowSettingsDialog::settingsChanged, this, &ShowWindow::applySettings);
    connect(settingsDialog_, &ShowSettingsDialog::exitShowRequested, this, &ShowWindow::exitShow);
    connect(settingsDialog_, &ShowSettingsDialog::startRequested, this, &ShowWindow::startRequested);
    applySettings();
}

void ShowWindow::applySettings() {
    title_->setText(settings_.fullCaption);
    title_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(colorCss(settings_.fullFontColor)));
    credit_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(colorCss(settings_.fullFontColor)));
    // On the show's background, so that names drawn behind it never make it unreadable.
    runInfo_->setStyleSheet(QStringLiteral("color: %1; background: %2; padding: 4px 12px;")
                                .arg(colorCss(settings_.fullFontColor), colorCss(settings_.fullBackColor)));
    title_->adjustSize();
    credit_->adjustSize();
    // The canvas is rebuilt, wiping the drawn names, only when it is missing or the background
    // changed; caption and text-colour edits keep the names.
    if (canvas_.isNull() || canvasBack_ != settings_.fullBackColor) resetCanvas();
    placeTitle();
    update();
}

void ShowWindow::resetCanvas() {
    // expandedTo keeps the image at least 1x1, so it is valid before the window has a size.
    canvas_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    canvas_.fill(colorFromBgr(settings_.fullBackColor));
    canvasBack_ = settings_.fullBackColor;
}

void ShowWindow::placeTitle() {
    title_->adjustSize();
    // The title is centred horizontally, 50 px above the vertical centre; the credit sits in the
    // bottom-right corner and the run info 12 px under the title.
    title_->move((width() - title_->width()) / 2, (height() - title_->height()) / 2 - 50);
    credit_->move(width() - credit_->width() - 5, height() - credit_->height() - 2);
    runInfo_->adjustSize();
    runInfo_->move((width() - runInfo_->width()) / 2, title_->geometry().bottom() + 12);
}

// Empty text hides the label.
void ShowWindow::setRunInfo(const QString& text) {
    runInfo_->setText(text);
    runInfo_->setVisible(!text.isEmpty());
    placeTitle();
}

// Always opens with the settings dialog in its show layout; raise and activate bring the window
// forward to take the keys.
void ShowWindow::showShow() {
    settingsDialog_->setShowLayout(true);
    applySettings();
    showMaximized();
    raise();
    activateWindow();
}

// below(n) draws from 0 to n-1, and draw returns 0 for n of zero or less so a tiny window still
// works. If the point lands in the title's band, y is redrawn under the title. Example: client
// 1000x700, title at (300,250) sized 400x80, point (400,260): it lies in the band, and y becomes
// draw(200)+330, a value from 330 to 529.
QPoint ShowWindow::namePlace(const QSize& client, const QRect& title, const std::function<int(int)>& below) {
    auto draw = [&](int n) { return n > 0 ? below(n) : 0; };
    const int x = draw(client.width() - 10);
    int y = draw(client.height() - 35);
    const bool inBand = title.top() - 20 < y && y < title.top() + title.height() && title.left() - 70 < x &&
                        x < title.left() + title.width();
    if (inBand) y = draw(title.top() - 50) + title.top() + title.height();
    return {x, y};
}

// Does nothing while there are no names. The canvas is rebuilt first if the window size changed
// since it was made.
void ShowWindow::drawName() {
    if (names_.isEmpty()) return;
    // The places and the names shown are drawn from the program's general generator, never from
    // the division's random source, so the show cannot change a result.
    QRandomGenerator* rng = QRandomGenerator::global();
    const auto below = [rng](int n) { return static_cast<int>(rng->bounded(n)); };
    const QPoint at = namePlace(size(), title_->geometry(), below);
    const QString& name = names_[below(static_cast<int>(names_.size()))];
    if (canvas_.size() != size()) resetCanvas();
    QPainter p(&canvas_);
    QFont f = font();
    f.setPointSize(kNamePoints);
    p.setFont(f);
    // Opaque mode paints each name on a block of background colour, covering any older name it
    // overlaps.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(colorFromBgr(settings_.fullBackColor));
    p.setPen(colorFromBgr(settings_.fullFontColor2));
    // The ascent offset makes the drawn point the text's top-left corner rather than its baseline.
    p.drawText(at + QPoint(0, p.fontMetrics().ascent()), name);
    ++drawn_;
    update();
}

// The fill covers any part of the window the canvas does not reach.
void ShowWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colorFromBgr(settings_.fullBackColor));
    if (!canvas_.isNull()) p.drawImage(0, 0, canvas_);
}

// Each resize discards the names drawn so far.
void ShowWindow::resizeEvent(QResizeEvent* event) {
    resetCanvas();
    placeTitle();
    QWidget::resizeEvent(event);
}

// Also covers shows that bypass showShow, such as a plain show().
void ShowWindow::showEvent(QShowEvent* event) {
    settingsDialog_->setShowLayout(true);
    applySettings();
    QWidget::showEvent(event);
}

// Every key sets stopRequested_; only Escape closes, and only outside a run. Accepting stops keys
// from reaching the parent.
void ShowWindow::keyPressEvent(QKeyEvent* event) {
    stopRequested_ = true;
    if (event->key() == Qt::Key_Escape && !running_) close();
    event->accept();
}

// During a run the click is swallowed and does nothing.
void ShowWindow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (running_) return;
    if (event->button() == Qt::LeftButton)
        toggleSettings();
    else if (event->button() == Qt::RightButton)
        menu_->popup(event->globalPosition().toPoint());
}

// Closing the dialog goes through its done(), so toggling it off also saves.
void ShowWindow::toggleSettings() {
    if (settingsDialog_->isVisible())
        settingsDialog_->close();
    else
        openSettings();
}

void ShowWindow::openSettings() {
    settingsDialog_->setShowLayout(true);
    settingsDialog_->show();
    settingsDialog_->raise();
}

// The dialog is closed first, saving its settings, then the window.
void ShowWindow::exitShow() {
    if (settingsDialog_->isVisible()) settingsDialog_->close();
    close();
}

void ShowWindow::closeEvent(QCloseEvent* event) {
    // The run draws on this window until it ends.
    if (running_) {
        event->ignore();
        return;
    }
    // Run info is cleared so the next show starts without it, and closed is emitted only when the
    // close is accepted.
    if (settingsDialog_->isVisible()) settingsDialog_->close();
    setRunInfo(QString());
    event->accept();
    emit closed();
}

}  // namespace qhfb
