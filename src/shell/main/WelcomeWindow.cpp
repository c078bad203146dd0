/*
 * Shows a fixed-size start dialog offering three choices: a new data file, opening a file from a
 * menu, or continuing the last one. setContinueLayout switches between two arrangements of the
 * same buttons. One has two large buttons side by side; the other has a wide continue button with
 * the last path beside small new and open buttons. Each button's caption stays hidden until the
 * mouse enters that button, which eventFilter tracks. The open menu is refilled by a supplied
 * callback each time it pops up, and the buttons only emit signals for the owner to act on.
 */
#include "shell/main/WelcomeWindow.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "shell/ShellWidgets.h"
#include "shell/main/VersionCheck.h"

namespace qhfb {

void WelcomeWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring happens on every show, once the dialog's fixed size is in place.
    centreOnScreen(this);
}

WelcomeWindow::WelcomeWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WelcomeWindow"));
    setWindowTitle(QStringLiteral("欢迎使用青禾分班"));
    setFixedSize(695, 345);
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet(QStringLiteral(
        "#WelcomeWindow { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fc, stop:1 #dde8f3); }"
        "QToolButton { background: white; border: 1px solid #b9c9da; border-radius: 10px; font-size: 16px; "
        "color: #1d4f86; }"
        "QToolButton:hover { background: #eaf3fd; border-color: #3b7dc4; }"
        "QPushButton#btnOpen1 { background: #2f77c0; color: white; border-radius: 8px; font-size: 18px; }"
        "QPushButton#btnOpen1:hover { background: #3b88d6; }"
        "QLabel { color: #35506e; }"));

    auto* title = new QLabel(QStringLiteral("青禾分班"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: bold; color: #1d4f86;"));
    title->setGeometry(24, 16, 400, 44);

    btnNew_ = new QToolButton(this);
    btnNew_->setObjectName(QStringLiteral("btnNew"));
    btnNew_->setText(QStringLiteral("新建"));
    btnNew_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnNew_->setIcon(glyphIcon(Glyph::NewFile, QColor(0x2f, 0x77, 0xc0), 64));
    btnNew_->setIconSize(QSize(64, 64));
    btnOpen_ = new QToolButton(this);
    btnOpen_->setObjectName(QStringLiteral("btnOpen"));
    btnOpen_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnOpen_->setIcon(glyphIcon(Glyph::OpenFolder, QColor(0xd0, 0x9a, 0x2a), 64));
    btnOpen_->setIconSize(QSize(64, 64));
    btnOpen1_ = new QPushButton(QStringLiteral(">>继续上次数据 "), this);
    btnOpen1_->setObjectName(QStringLiteral("btnOpen1"));
    label1_ = new QLabel(QStringLiteral("新建分班数据文件"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label2_ = new QLabel(this);
    label2_->setObjectName(QStringLiteral("Label2"));
    label3_ = new QLabel(QStringLiteral("打开上次数据库"), this);
    label3_->setObjectName(QStringLiteral("Label3"));
    lblVer_ = new QLabel(QStringLiteral("版本: ") + kVersion, this);
    lblVer_->setObjectName(QStringLiteral("lblVer"));
    lblVer_->adjustSize();
    lblVer_->move(514, 328 - 8);
    pnlJt_ = new QLabel(QStringLiteral("▼"), this);
    pnlJt_->setObjectName(QStringLiteral("pnlJt"));
    pnlJt_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pnlJt_->setStyleSheet(QStringLiteral("color: #6a7f96; font-size: 10px; background: transparent;"));
    // The three buttons are watched so that each one's caption appears on hover.
    for (QWidget* w :
         {static_cast<QWidget*>(btnNew_), static_cast<QWidget*>(btnOpen_), static_cast<QWidget*>(btnOpen1_)})
        w->installEventFilter(this);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("pmOpen"));
    connect(btnNew_, &QToolButton::clicked, this, &WelcomeWindow::newRequested);
    connect(btnOpen1_, &QPushButton::clicked, this, &WelcomeWindow::continueRequested);
    // The menu opens when the mouse button is released over 打开.
    connect(btnOpen_, &QToolButton::clicked, this, &WelcomeWindow::popupOpenMenu);
    // This starts in the layout without a last file; btnOpen_ gets its text only from
    // setContinueLayout.
    setContinueLayout(false);
}

void WelcomeWindow::setContinueLayout(bool on, const QString& path) {
    continue_ = on;
    if (!on) {
        btnNew_->setGeometry(120, 96, 137, 137);
        btnNew_->setText(QStringLiteral("新建"));
        btnNew_->setIconSize(QSize(64, 64));
        btnNew_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        btnOpen_->setGeometry(432, 96, 137, 137);
        btnOpen_->setText(QStringLiteral("打开"));
        btnOpen_->setIconSize(QSize(64, 64));
        btnOpen_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        btnOpen1_->hide();
        label1_->move(142, 239);
        label2_->setText(QStringLiteral("打开已存在的分班数据文件"));
        label2_->move(432, 239);
        label3_->setText(QStringLiteral("打开上次数据库"));
        label3_->setWordWrap(false);
        label3_->setMinimumWidth(0);
        label3_->setMaximumWidth(QWIDGETSIZE_MAX);
        label3_->move(173, 204);
        // The arrow sits near the open button's bottom right corner; for example, 557 falls inside
        // the button's span from 432 to 569.
        pnlJt_->move(517 + 40, 163 + 40);
    } else {
        btnNew_->setGeometry(8, 280, 60, 60);
        btnNew_->setText(QStringLiteral("新建"));
        btnNew_->setIconSize(QSize(28, 28));
        btnNew_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        btnOpen_->setGeometry(517, 147, 51, 51);
        btnOpen_->setText(QString());
        btnOpen_->setIconSize(QSize(30, 30));
        btnOpen_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        btnOpen1_->setGeometry(174, 147, 346, 51);
        btnOpen1_->show();
        label1_->move(5, 260);
        label2_->setText(QStringLiteral("选择其他分班数据文件"));
        label2_->move(517, 205);
        // A long path wraps inside the window instead of running off its right edge.
        label3_->setText(QDir::toNativeSeparators(path));
        label3_->setWordWrap(true);
        // With the window 695 pixels wide, the path gets 695 - 174 - 12 = 509 pixels, starting
        // from its left edge at 174.
        label3_->setFixedWidth(width() - 174 - 12);
        label3_->move(174, 204);
        pnlJt_->move(531 + 25, 171 + 12);
    }
    for (QLabel* l : {label1_, label2_, label3_}) {
        l->adjustSize();
        // Every relayout hides all three captions, since the mouse may no longer be over the
        // button whose caption was showing.
        l->hide();  // shown while the mouse is over its button
    }
    pnlJt_->adjustSize();
    // The arrow is raised above the buttons it overlaps; since it is transparent for the mouse,
    // clicks on it still reach btnOpen_.
    pnlJt_->raise();
}

void WelcomeWindow::popupOpenMenu() {
    // The menu is cleared and refilled every time, so its entries reflect the moment of the click;
    // with no callback set, it pops up empty.
    menu_->clear();
    if (fillMenu_) fillMenu_(menu_);
    QPoint at = btnOpen_->mapToGlobal(QPoint(0, btnOpen_->height()));
    // In the continue layout the menu is shifted left by the wide button's width, 517 - 346 = 171,
    // close to that button's left edge at 174, so it drops under the pair.
    if (continue_) at.rx() -= btnOpen1_->width();
    menu_->popup(at);
}

bool WelcomeWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only entering and leaving a watched button toggles its caption, and every event still goes
    // on to the base handler.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const bool in = event->type() == QEvent::Enter;
        if (watched == btnNew_)
            label1_->setVisible(in);
        else if (watched == btnOpen_)
            label2_->setVisible(in);
        else if (watched == btnOpen1_)
            label3_->setVisible(in);
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qhfb
