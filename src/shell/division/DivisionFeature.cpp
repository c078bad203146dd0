#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "shell/FeatureWindows.h"
#include "shell/division/AddItemDialog.h"
#include "shell/division/DivisionDialog.h"
#include "shell/division/SummaryWindow.h"
#include "shell/main/MainWindow.h"
#include "shell/show/ShowSettingsDialog.h"
#include "shell/show/ShowTimeDialog.h"
#include "shell/show/ShowWindow.h"

namespace qhfb {

namespace {
const QString kItemsHint = QStringLiteral("设置学生信息项目");
}

void attachDivisionWindows(MainWindow& w) {
    auto* dialog = new DivisionDialog(w, &w);
    QObject::connect(w.divideButton(), &QToolButton::clicked, dialog, [&w, dialog] {
        // A run needs every grade and class named.
        if (w.refuseUnnamed()) return;
        dialog->openAs(DivisionDialog::Face::Division);
    });
    QObject::connect(w.itemsButton(), &QToolButton::clicked, dialog,
                     [dialog] { dialog->openAs(DivisionDialog::Face::Factors); });
    w.itemsButton()->setToolTip(kItemsHint);
    w.divideButton()->setEnabled(true);
    w.itemsButton()->setEnabled(true);
}

bool shootDivisionWindows(MainWindow& w, const SaveShot& save) {
    auto* dialog = w.findChild<DivisionDialog*>();
    if (!dialog) return false;
    bool ok = true;
    dialog->prepare(DivisionDialog::Face::Division);
    dialog->show();
    ok &= save(dialog, QStringLiteral("division"));
    dialog->prepare(DivisionDialog::Face::Factors);
    ok &= save(dialog, QStringLiteral("factors"));

    AddItemDialog* add = dialog->addItemDialog();
    add->show();
    ok &= save(add, QStringLiteral("add-item"));
    add->hide();

    // A real run with the show open: the show is saved once it holds a good number of names, the
    // summary as soon as it opens.
    dialog->prepare(DivisionDialog::Face::Division);
    // A seed drawn in public, typed into the run window; the show displays it during the run.
    dialog->seedEdit()->setText(QStringLiteral("20260901"));
    ok &= save(dialog, QStringLiteral("division-public-seed"));
    ShowWindow* show = dialog->showWindow();
    dialog->openShow();
    bool showSaved = false;
    dialog->onEventsProcessed = [&] {
        if (!showSaved && show->drawnCount() >= 120) {
            showSaved = true;
            ok &= save(show, QStringLiteral("show"));
        }
    };
    bool summarySaved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        SummaryWindow* summary = dialog->summaryWindow();
        if (!summary->isVisible()) return;
        summarySaved = true;
        ok &= save(summary, QStringLiteral("summary"));
        summary->reject();
    });
    poll.start(50);
    // The closing phase of the run keeps drawing names for the minimum show time.
    const int minimum = w.settings().minShowSeconds;
    w.settings().minShowSeconds = 3;
    dialog->startDivision();
    w.settings().minShowSeconds = minimum;
    poll.stop();
    dialog->onEventsProcessed = nullptr;
    if (!showSaved && show->isVisible()) {
        for (int i = 0; i < 150; ++i) show->drawName();
        ok &= save(show, QStringLiteral("show"));
    }
    ok &= summarySaved;

    ShowSettingsDialog* settings = show->settingsDialog();
    settings->show();
    ok &= save(settings, QStringLiteral("show-settings"));
    settings->hide();
    show->exitShow();

    w.settings().minShowSeconds = 90;
    ShowTimeDialog time(w.settings(), w.prompts(), dialog);
    time.show();
    ok &= save(&time, QStringLiteral("show-time"));
    time.hide();
    w.settings().minShowSeconds = minimum;
    dialog->hide();
    return ok;
}

}  // namespace qhfb
