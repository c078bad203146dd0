/*
 * Small widget helpers for the shell. They are an event filter that opens a button's menu on
 * release, a painted on/off switch, icons drawn with QPainter on a 32-unit grid, and two functions
 * that place and size windows within a screen's available area. The helpers share no state.
 * centreOnScreen and fittedToScreen both pick their screen through availableArea, which prefers
 * the screen of the window's parent window and otherwise falls back to the primary screen.
 */
#include "shell/ShellWidgets.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace qhfb {

// The filter is parented to the button, so it is destroyed with the button. The menu is not owned.
MenuOnRelease::MenuOnRelease(QAbstractButton* button, QMenu* menu, std::function<void(QMenu*)> prepare)
    : QObject(button), button_(button), menu_(menu), prepare_(std::move(prepare)) {
    button->installEventFilter(this);
}

void MenuOnRelease::open() {
    // The release that opens the menu is consumed below, so without this the button would stay
    // drawn pressed.
    button_->setDown(false);
    if (prepare_) prepare_(menu_);
    // popup returns at once. The menu opens just under the button, with their left edges aligned.
    menu_->popup(button_->mapToGlobal(QPoint(0, button_->height())));
}

bool MenuOnRelease::eventFilter(QObject*, QEvent* event) {
    // Only a release over an enabled button counts. A release after dragging off the button falls
    // through to normal handling.
    if (event->type() == QEvent::MouseButtonRelease && button_->isEnabled() &&
        button_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        open();
        // Consuming the release keeps QAbstractButton from seeing it, so clicked is not emitted as
        // well.
        return true;
    }
    if (event->type() == QEvent::KeyPress && button_->isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            open();
            return true;
        }
    }
    // Every other event goes on to the button, including keys pressed on a disabled button.
    return false;
}

LightSwitch::LightSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 20);
}

// Only the picture changes; nothing in this class flips on_ on a click.
void LightSwitch::setOn(bool on) {
    on_ = on;
    update();
}

void LightSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With the fixed 40×20 size the track is 38×16 at (1, 2). A radius of half its height, 8,
    // makes both ends round.
    const QRectF r = QRectF(rect()).adjusted(1, 2, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? QColor(0x3c, 0xb3, 0x71) : QColor(0xb8, 0xb8, 0xb8));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The knob is 12 across with a 2-pixel margin: x is 3 when off and 39 − 12 − 2 = 25 when on.
    const double d = r.height() - 4;
    const double x = on_ ? r.right() - d - 2 : r.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
    QPixmap pm(size, size);
    // Pixels left unpainted stay transparent, so the icon suits any background.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32×32 grid scaled to size. At size 16 the scale is 0.5, so
    // the 2.2-unit pen draws 1.1 pixels.
    p.scale(size / 32.0, size / 32.0);
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Draws a page outline whose top right corner is cut off from (20, 3) to (26, 9).
    auto page = [&] {
        QPainterPath path;
        path.moveTo(8, 3);
        path.lineTo(20, 3);
        path.lineTo(26, 9);
        path.lineTo(26, 29);
        path.lineTo(8, 29);
        path.closeSubpath();
        p.drawPath(path);
    };
    // Draws a shaft 8 units long ending at (x, y), with two 4-unit barbs meeting at its tip.
    auto arrowDown = [&](double x, double y) {
        p.drawLine(QPointF(x, y - 8), QPointF(x, y));
        p.drawLine(QPointF(x - 4, y - 4), QPointF(x, y));
        p.drawLine(QPointF(x + 4, y - 4), QPointF(x, y));
    };
    switch (glyph) {
        case Glyph::NewFile:
            page();
            p.drawLine(QPointF(17, 12), QPointF(17, 22));
            p.drawLine(QPointF(12, 17), QPointF(22, 17));
            break;
        case Glyph::OpenFolder:
        // Task draws the OpenFolder outline plus one line across it.
        case Glyph::Task: {
            QPainterPath path;
            path.moveTo(3, 8);
            path.lineTo(12, 8);
            path.lineTo(15, 11);
            path.lineTo(28, 11);
            path.lineTo(28, 26);
            path.lineTo(3, 26);
            path.closeSubpath();
            p.drawPath(path);
            if (glyph == Glyph::Task) p.drawLine(QPointF(9, 19), QPointF(22, 19));
            break;
        }
        case Glyph::ImportClass:
            p.drawRect(QRectF(4, 12, 24, 16));
            p.drawLine(QPointF(4, 18), QPointF(28, 18));
            p.drawLine(QPointF(16, 12), QPointF(16, 28));
            arrowDown(16, 10);
            break;
        case Glyph::ImportStudent:
            p.drawEllipse(QPointF(13, 12), 5, 5);
            // Arc angles are in sixteenths of a degree. This call draws the upper half of the
            // ellipse.
            p.drawArc(QRectF(4, 18, 18, 16), 0, 180 * 16);
            arrowDown(26, 14);
            break;
        case Glyph::BatchEdit:
            page();
            p.drawLine(QPointF(12, 14), QPointF(22, 14));
            p.drawLine(QPointF(12, 19), QPointF(22, 19));
            p.drawLine(QPointF(12, 24), QPointF(18, 24));
            break;
        case Glyph::Preset:
            p.drawRect(QRectF(5, 5, 22, 22));
            p.drawLine(QPointF(10, 16), QPointF(14, 21));
            p.drawLine(QPointF(14, 21), QPointF(23, 10));
            break;
        case Glyph::Divide:
            p.drawEllipse(QPointF(16, 8), 4, 4);
            p.drawLine(QPointF(16, 12), QPointF(16, 18));
            p.drawLine(QPointF(7, 18), QPointF(25, 18));
            p.drawLine(QPointF(7, 18), QPointF(7, 23));
            p.drawLine(QPointF(25, 18), QPointF(25, 23));
            p.drawEllipse(QPointF(7, 26), 3, 3);
            p.drawEllipse(QPointF(16, 26), 3, 3);
            p.drawEllipse(QPointF(25, 26), 3, 3);
            p.drawLine(QPointF(16, 18), QPointF(16, 23));
            break;
        case Glyph::Items:
            for (int i = 0; i < 3; ++i) {
                p.drawLine(QPointF(5, 8 + i * 8), QPointF(27, 8 + i * 8));
                p.drawEllipse(QPointF(i == 1 ? 20 : 11, 8 + i * 8), 2.5, 2.5);
            }
            break;
        case Glyph::Help:
            p.drawEllipse(QPointF(16, 16), 12, 12);
            // The arc starts at the bottom and runs 270° counter-clockwise, leaving the lower left
            // quarter open above the stem and the dot.
            p.drawArc(QRectF(11, 8, 10, 10), -90 * 16, 270 * 16);
            p.drawLine(QPointF(16, 18), QPointF(16, 20));
            p.drawPoint(QPointF(16, 24));
            break;
        case Glyph::Options:
            p.drawEllipse(QPointF(16, 16), 5, 5);
            // Draws eight spokes 45° apart, each running from radius 9 to 12 around the centre.
            // save and restore undo each turn.
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(16, 16);
                p.rotate(i * 45);
                p.drawLine(QPointF(0, -9), QPointF(0, -12));
                p.restore();
            }
            break;
        case Glyph::Continue:
            p.drawLine(QPointF(6, 16), QPointF(24, 16));
            p.drawLine(QPointF(17, 9), QPointF(24, 16));
            p.drawLine(QPointF(17, 23), QPointF(24, 16));
            break;
    }
    return QIcon(pm);
}

namespace {
QRect availableArea(const QWidget* window) {
    // A window with a parent follows its parent's top-level window; a window without one uses
    // itself.
    const QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : window;
    // The screen is taken from the anchor only when the anchor is visible; otherwise the primary
    // screen is used. With no screen at all, the area is empty.
    QScreen* screen = anchor->isVisible() ? anchor->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
}  // namespace

void centreOnScreen(QWidget* window) {
    const QRect area = availableArea(window);
    if (area.isEmpty()) return;
    // The frame is known only once the window was shown; before that its size stands for it.
    const QSize outer = window->isVisible() ? window->frameGeometry().size() : window->size();
    // Example: an area of 1920×1040 at (0, 0) and an outer size of 800×600 give the position (560,
    // 220).
    window->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

QSize fittedToScreen(const QWidget* window, const QSize& wanted) {
    const QRect area = availableArea(window);
    // With no screen, the requested size is returned unchanged.
    if (area.isEmpty()) return wanted;
    // Room for the window frame and title bar the window manager adds.
    const QSize room(area.width() - 16, area.height() - 48);
    // Example: an area of 1366×728 and a wanted size of 1400×800 give 1350×680. That size is then
    // raised to the minimum size wherever the minimum is larger.
    return wanted.boundedTo(room).expandedTo(window->minimumSize());
}

}  // namespace qhfb
