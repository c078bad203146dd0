#pragma once

#include <QAbstractButton>
#include <QIcon>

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
