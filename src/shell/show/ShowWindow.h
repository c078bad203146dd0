#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;

namespace qhfb {

class Prompts;
class ShowSettingsDialog;
struct Settings;

// The full-screen show of a public division: a borderless maximised window with a large title on
// the show's background, on which the run draws the names of the students being divided at random
// places outside the title's band. During a run the mouse does nothing and Esc does not close it;
// any key ends the closing phase of a run early.
class ShowWindow : public QWidget {
    Q_OBJECT
public:
    ShowWindow(Settings& settings, Prompts& prompts, QWidget* parent = nullptr);

    // Title text and colours from the settings (applied live by the settings window).
    void applySettings();
    void setRunning(bool running) { running_ = running; }
    bool isRunning() const { return running_; }
    // Set by any key press; the run clears it before its closing phase.
    bool stopRequested() const { return stopRequested_; }
    void clearStopRequest() { stopRequested_ = false; }

    // The names the run draws from, and one name drawn at a random place.
    void setNames(const QStringList& names) { names_ = names; }
    const QStringList& names() const { return names_; }
    void drawName();
    int drawnCount() const { return drawn_; }
    // Where a name goes in a client area of `client` with the title at `title`; `below(n)` draws a
    // number in 0..n-1 (these places are no draws of the division).
    static QPoint namePlace(const QSize& client, const QRect& title, const std::function<int(int)>& below);

    // The seed and the data's fingerprint of the run, under the title for the audience; empty hides it.
    void setRunInfo(const QString& text);
    QLabel* runInfoLabel() const { return runInfo_; }

    QLabel* titleLabel() const { return title_; }
    QMenu* menu() const { return menu_; }
    ShowSettingsDialog* settingsDialog() const { return settingsDialog_; }
    // Shows the window maximised and without a border.
    void showShow();

public slots:
    void toggleSettings();
    void openSettings();
    void exitShow();

signals:
    void startRequested();
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeTitle();
    void resetCanvas();

    Settings& settings_;
    QLabel* title_ = nullptr;
    QLabel* credit_ = nullptr;
    QLabel* runInfo_ = nullptr;
    QMenu* menu_ = nullptr;
    ShowSettingsDialog* settingsDialog_ = nullptr;
    QImage canvas_;
    quint32 canvasBack_ = 0;
    QStringList names_;
    int drawn_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace qhfb
