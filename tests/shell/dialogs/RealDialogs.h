#pragma once

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

namespace qhfb::test {

// Answers the real Qt dialogs the program opens, as a user would: each step waits for the next
// modal window of its kind, looks at it and answers it. Steps run from a timer, so the dialog's
// own event loop is running when they act.
class RealDialogs {
public:
    struct FileDialogSeen {
        QString title, directory;
        QStringList filters;
        QStringList headers;  // the detail list's column titles
    };
    struct MessageSeen {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    std::vector<FileDialogSeen> fileDialogs;
    std::vector<MessageSeen> messages;

    RealDialogs() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
        timer_.start();
    }
    // Chooses the filter at `filterIndex` (1-based), goes to `folder` when one is given, types `name`
    // and presses the dialog's button.
    void chooseFile(int filterIndex, const QString& name, const QString& folder = QString()) {
        steps_.push_back([this, filterIndex, name, folder](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) return false;
            FileDialogSeen seen{d->windowTitle(), d->directory().absolutePath(), d->nameFilters(), {}};
            if (auto* model = d->proxyModel())
                for (int c = 0; c < model->columnCount(); ++c)
                    seen.headers << model->headerData(c, Qt::Horizontal).toString();
            fileDialogs.push_back(seen);
            d->selectNameFilter(d->nameFilters().value(filterIndex - 1));
            if (!folder.isEmpty()) d->setDirectory(folder);
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            edit->selectAll();
            type(edit, name);
            // The button, not Enter: a folder in the typed name opens the completer's list.
            auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            buttons->button(d->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                       : QDialogButtonBox::Open)
                ->click();
            return true;
        });
    }
    // Notes the text and icon of the next message box and presses its OK (or default) button.
    void acceptMessage() {
        steps_.push_back([this](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return false;
            messages.push_back({box->text(), box->icon()});
            QAbstractButton* ok = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                                        : box->button(QMessageBox::Ok);
            ok->click();
            return true;
        });
    }
    bool done() const { return steps_.empty(); }

private:
    // Typing as an input method delivers Chinese characters: a key event carrying the text.
    static void type(QWidget* target, const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
    }
    void step() {
        if (steps_.empty() || busy_) return;
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_) return;
        busy_ = true;
        if (steps_.front()(w)) {
            last_ = w;
            steps_.pop_front();
        }
        busy_ = false;
    }
    QTimer timer_;
    std::deque<std::function<bool(QWidget*)>> steps_;
    QPointer<QWidget> last_;  // null again once the answered dialog is gone
    bool busy_ = false;
};

}  // namespace qhfb::test
