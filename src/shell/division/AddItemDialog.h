#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace qhfb {

class Database;
class Prompts;

// 新增信息项: a new information item (a score or a text, counted or not). Its data are empty.
// The type and counting choices keep their last state between openings; none is chosen at first.
class AddItemDialog : public QDialog {
    Q_OBJECT
public:
    AddItemDialog(Prompts& prompts, QWidget* parent = nullptr);

    // Opens the window over the task's database; the Fid of the new item, 0 when none was added.
    int addTo(Database& db);
    int newFid() const { return newFid_; }

public slots:
    void confirmItem();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Prompts& prompts_;
    Database* db_ = nullptr;
    int newFid_ = 0;
    QLineEdit* nameEdit_ = nullptr;
    QRadioButton* scoreRadio_ = nullptr;
    QRadioButton* textRadio_ = nullptr;
    QRadioButton* countedRadio_ = nullptr;
    QRadioButton* notCountedRadio_ = nullptr;
};

}  // namespace qhfb
