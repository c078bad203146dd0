#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QPushButton;

namespace qhfb {

class MainWindow;

// The display options (界面显示): six switches that show or hide groups of main-window controls and
// the statistics side bar, applied at once and kept in the settings (written when the main window
// closes), a button that shows everything again and the way to the full-screen show settings.
class DisplayOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit DisplayOptionsDialog(MainWindow& w);

    enum Switch { Presets = 1, Highlight, Divide, Items, Imports, SideBar };
    QCheckBox* box(Switch s) const { return boxes_[static_cast<size_t>(s - 1)]; }
    QPushButton* showSettingsButton() const { return showSettingsButton_; }
    // Applies one switch to the main window from the value in the settings (reshowKey).
    void reshowKey(int key);

public slots:
    // Ticks all six boxes; each applies its switch.
    void showAll();

signals:
    // 全屏分班设置 >>: the full-screen show settings in their options layout.
    void showSettingsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool* valueOf(int key) const;
    MainWindow& w_;
    std::array<QCheckBox*, 6> boxes_{};
    QPushButton* showSettingsButton_;
    bool loading_ = false;
};

}  // namespace qhfb
