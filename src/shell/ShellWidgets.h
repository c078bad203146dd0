#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <functional>

class QMenu;

namespace qhfb {

// The highlight switch picture: a small on/off switch.
class LightSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit LightSwitch(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = true;
};

// Opens a menu at a button's lower left corner when a mouse button is released over it (any
// button), or on Space or Enter; `prepare` runs first. Owned by the button.
class MenuOnRelease : public QObject {
public:
    MenuOnRelease(QAbstractButton* button, QMenu* menu, std::function<void(QMenu*)> prepare = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();

    QAbstractButton* button_;
    QMenu* menu_;
    std::function<void(QMenu*)> prepare_;
};

// Pictures drawn in code, so the program needs no image files.
enum class Glyph {
    NewFile,
    OpenFolder,
    Task,
    ImportClass,
    ImportStudent,
    BatchEdit,
    Preset,
    Divide,
    Items,
    Help,
    Options,
    Continue
};
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 32);

// Places a window in the middle of the available area of the screen it is on (or will open on).
void centreOnScreen(QWidget* window);
// `wanted`, made smaller where the available area of the window's screen is smaller, never below
// the window's minimum size.
QSize fittedToScreen(const QWidget* window, const QSize& wanted);

}  // namespace qhfb
