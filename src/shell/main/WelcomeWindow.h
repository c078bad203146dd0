#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;
class QPushButton;

namespace qhfb {

// The welcome window "欢迎使用青禾分班": new task file, open one, or continue with the last one.
// Its commands are the main window's; it only lays them out.
class WelcomeWindow : public QDialog {
    Q_OBJECT
public:
    explicit WelcomeWindow(QWidget* parent = nullptr);

    // The continue layout offers recent entry 0 (path) in a wide button.
    void setContinueLayout(bool on, const QString& path = QString());
    bool continueLayout() const { return continue_; }
    // Fills the open button's menu (浏览..., a separator, the recent files).
    void setMenuFiller(std::function<void(QMenu*)> filler) { fillMenu_ = std::move(filler); }
    QMenu* openMenu() const { return menu_; }
    // Builds the open menu and shows it at the open button's lower left corner.
    void popupOpenMenu();

signals:
    void newRequested();
    void continueRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* btnNew_;
    QToolButton* btnOpen_;
    QPushButton* btnOpen1_;
    QLabel* label1_;
    QLabel* label2_;
    QLabel* label3_;
    QLabel* lblVer_;
    QLabel* pnlJt_;
    QMenu* menu_;
    std::function<void(QMenu*)> fillMenu_;
    bool continue_ = false;
};

}  // namespace qhfb
