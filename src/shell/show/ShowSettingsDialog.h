#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qhfb {

class Prompts;
struct Settings;

// 全屏演示设置: the show's title text and colours (applied at once), the minimum show time, and
// in its show layout the commands to leave the show or start a run. Closing it in any way writes
// the settings file.
class ShowSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ShowSettingsDialog(Settings& settings, Prompts& prompts, QWidget* parent = nullptr);

    // Show layout (opened from the show window) or options layout (opened from the display options).
    void setShowLayout(bool show);
    bool isShowLayout() const { return showLayout_; }
    // Writes the settings file; called whenever the window closes.
    std::function<void()> saveSettings;
    // The colour dialog, replaceable in tests; returns an invalid colour on cancel.
    std::function<QColor(const QColor& initial)> chooseColor;

    // Caption of the minimum-time button for a minimum of `seconds`.
    static QString minTimeCaption(int seconds);

public slots:
    void restoreDefaults();
    void editMinTime();
    // 标题 / 字幕 / 背景: the colour dialog for one swatch.
    void chooseTitleColor();
    void chooseNameColor();
    void chooseBackColor();

signals:
    void settingsChanged();
    void startRequested();
    void exitShowRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeOnScreen();

    Settings& settings_;
    Prompts& prompts_;
    bool showLayout_ = true;
    QWidget* showPart_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLineEdit* titleEdit_ = nullptr;
    QFrame* titleSwatch_ = nullptr;
    QFrame* nameSwatch_ = nullptr;
    QFrame* backSwatch_ = nullptr;
    QLabel* titleSwatchLabel_ = nullptr;
    QLabel* nameSwatchLabel_ = nullptr;
    QPushButton* minTimeButton_ = nullptr;
};

}  // namespace qhfb
