#pragma once

#include <QDialog>
#include <vector>

#include "exchange/StudentImport.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace qhfb {

// Lets the user type the items of a sheet being re-imported: score, level or descriptive text.
class ItemTypesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ItemTypesDialog(QWidget* parent = nullptr);

    // Shows the items modally; on 确定 writes the chosen types back and returns true.
    bool decide(std::vector<ItemTyping>& items);
    // Fills the list (as the window does when it shows).
    void load(const std::vector<ItemTyping>& items);
    // The types as the list now reads them, for the rows that may change.
    std::vector<ItemTyping> chosen() const;

    QTableWidget* itemList() const { return list_; }
    QComboBox* typeBox() const { return typeBox_; }
    QLabel* typeLabel() const { return label_; }

public slots:
    void showSelectedItem();
    void setSelectedType(int index);

private:
    std::vector<ItemTyping> items_;
    QTableWidget* list_;
    QComboBox* typeBox_;
    QLabel* label_;
};

}  // namespace qhfb
