#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qhfb {

class Prompts;
struct Settings;

// The minimum show time: how many seconds the full-screen show keeps drawing names after a run
// started, so that a fast division still gives the audience a show ([full] min).
class ShowTimeDialog : public QDialog {
    Q_OBJECT
public:
    ShowTimeDialog(Settings& settings, Prompts& prompts, QWidget* parent = nullptr);

    // "秒 ≈ 1.5分钟" for a whole number of seconds, else "秒".
    static QString unitText(const QString& text);

public slots:
    void confirmTime();
    void restoreDefault();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateUnit();

    Settings& settings_;
    Prompts& prompts_;
    QLineEdit* secondsEdit_ = nullptr;
    QLabel* unitLabel_ = nullptr;
};

}  // namespace qhfb
