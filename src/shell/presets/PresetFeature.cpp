/*
 * Wires the preset, class-cap and move dialogs into the main window. attachPresetWindows creates
 * each dialog as a child of the window, opens the editor from the preset tool button, and connects
 * the student list's popup actions, move button and undo action. Popup preset entries open the
 * picker on the current student, then reload the working set. shootPresetWindows finds the same
 * dialogs through findChild, seeds sample groups, a cap and a pre-assigned mover, and saves a
 * picture of each window through the save callback.
 */
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "division/MoveJournal.h"
#include "presets/ClassCaps.h"
#include "presets/PresetStore.h"
#include "shell/FeatureWindows.h"
#include "shell/main/MainWindow.h"
#include "shell/main/StudentList.h"
#include "shell/presets/ClassCapsDialog.h"
#include "shell/presets/MoveModeDialog.h"
#include "shell/presets/MoveStudentDialog.h"
#include "shell/presets/PresetEditor.h"
#include "shell/presets/StudentPicker.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

// Returns 0 when the list has no rows, so callers treat 0 as no student.
int currentStudent(MainWindow& w) {
    StudentList* list = w.studentList();
    return list->model()->rowCount() > 0 ? list->model()->stuId(list->currentRow()) : 0;
}

// A preset entry of the student list's popup: the picker opens on the student under the cursor.
void pickFromList(MainWindow& w, StudentPicker& picker, StudentPicker::Mode mode) {
    if (!w.store().isOpen()) return;
    const bool stored = picker.pick(mode, currentStudent(w));
    // Reloaded even when the picker was cancelled.
    w.workingSet().loadStuTeshu(w.store().db());
    // The list colours pre-assigned, excluded and held-back students.
    if (stored && mode != StudentPicker::Mode::Together && mode != StudentPicker::Mode::Apart)
        w.reshowDbAndGoStuid();
}

// 撤销调班: the last move, swap or batch of moves taken back; the list shows the first student of
// it again, with its colour.
void undoMove(MainWindow& w) {
    // Nothing happens without an open store that has a student table.
    if (!w.store().isOpen() || !w.store().hasStudentTable()) return;
    StudentList* list = w.studentList();
    // Commits any edit in progress before the move is taken back.
    list->commitEdit();
    Database& db = w.store().db();
    // The description is read before the undo, because the undo removes the step it describes.
    const QString what = moves::undoPreview(db);
    const QList<int> restored = moves::undoLastStep(db, w.prompts());
    // An empty result means nothing was undone, so no message is shown and the list is not
    // refreshed.
    if (restored.isEmpty()) return;
    w.tell(QStringLiteral("已") + what);
    w.workingSet().loadStuTeshu(db);
    w.reshowDb(w.selectedNode());
    // A restored student that is not in the refreshed list (row -1) leaves the current row
    // unchanged.
    const int row = list->model()->rowOfStudent(restored.first());
    if (row >= 0) list->setCurrentRow(row);
    list->layoutColumns();
}

}  // namespace

void attachPresetWindows(MainWindow& w) {
    // Parenting every dialog to the main window keeps them alive as long as the window and lets
    // shootPresetWindows find them with findChild.
    auto* caps = new ClassCapsDialog(w, &w);
    auto* picker = new StudentPicker(w, &w);
    auto* editor = new PresetEditor(w, *picker, *caps, &w);
    auto* move = new MoveStudentDialog(w, &w);
    // Kept only as a child of the window, with no variable; it is found again by type.
    new MoveModeDialog(&w);  // asked by the batch class move

    QToolButton* preset = w.presetButton();
    preset->setToolTip(QStringLiteral("预设分班前的条件"));
    preset->setEnabled(true);
    QObject::connect(preset, &QToolButton::clicked, editor, [&w, editor] {
        // The editor only opens for an open store that refuseUnnamed lets through.
        if (!w.store().isOpen() || w.refuseUnnamed()) return;
        editor->exec();
    });

    StudentList* list = w.studentList();
    const struct {
        const char* action;
        StudentPicker::Mode mode;
    } entries[] = {{"N3", StudentPicker::Mode::PreAssign},
                   {"N4", StudentPicker::Mode::Exclude},
                   {"N5", StudentPicker::Mode::HoldBack},
                   {"N6", StudentPicker::Mode::Together},
                   {"N7", StudentPicker::Mode::Apart}};
    for (const auto& e : entries) {
        // Popup actions are looked up by object name, and a name with no matching action is
        // skipped.
        if (QAction* a = list->findChild<QAction*>(QString::fromLatin1(e.action))) {
            const StudentPicker::Mode mode = e.mode;
            QObject::connect(a, &QAction::triggered, picker,
                             [&w, picker, mode] { pickFromList(w, *picker, mode); });
        }
    }
    auto moveCurrent = [&w, move] {
        const int stuId = currentStudent(w);
        // Does nothing when the list is empty, because currentStudent then returns 0.
        if (stuId > 0) move->moveStudent(stuId);
    };
    if (QAction* a = list->findChild<QAction*>(QStringLiteral("mniChnStu")))
        QObject::connect(a, &QAction::triggered, move, moveCurrent);
    QObject::connect(list->moveButton(), &QPushButton::clicked, move, moveCurrent);
    QObject::connect(list->undoMoveAction(), &QAction::triggered, move, [&w] { undoMove(w); });
    QObject::connect(list, &StudentList::moveRequested, move,
                     [move](int stuId) { move->moveStudent(stuId); });
    list->enableMoveCommands();
}

bool shootPresetWindows(MainWindow& w, const SaveShot& save) {
    if (!w.store().isOpen()) return false;
    auto* editor = w.findChild<PresetEditor*>();
    auto* picker = w.findChild<StudentPicker*>();
    auto* caps = w.findChild<ClassCapsDialog*>();
    auto* move = w.findChild<MoveStudentDialog*>();
    auto* mode = w.findChild<MoveModeDialog*>();
    // Any dialog that cannot be found makes the whole run fail before anything is written.
    if (!editor || !picker || !caps || !move || !mode) return false;
    Database& db = w.store().db();
    WorkingSet& ws = w.workingSet();
    bool ok = true;
    // Processing events between show and save lets the dialog lay out and paint first. The ok flag
    // collects the result of every save.
    auto shoot = [&](QDialog* d, const QString& name) {
        d->show();
        QApplication::processEvents();
        ok &= save(d, name);
        d->hide();
    };

    // Students of the first grade without presets, for groups and the move.
    ws.loadStuTeshu(db);
    QList<int> unset;
    // In-school students with a class, ordered by stuId, of which only those with no preset
    // (stuTeshu 0) and stuJi 1 are kept.
    for (Query q = db.query(QStringLiteral("select stuId,banId from stu where (state=0 or state is null) and "
                                           "banId>0 order by stuId"));
         q.next();) {
        const int s = q.intValue(0);
        if (ws.isStudent(s) && ws.stuTeshu[s] == 0 && ws.stuJi[s] == 1) unset << s;
    }
    // With eight or more such students, indexes 0 to 7 are distinct: 0–2 form a together group,
    // 3–4 an apart group, 5–6 go to the picker and 7 is the default mover. With fewer, no groups
    // are created and value() yields 0 for missing indexes.
    if (unset.size() >= 8) {
        presets::createGroup(db, presets::GroupKind::Together, {unset[0], unset[1], unset[2]});
        presets::createGroup(db, presets::GroupKind::Apart, {unset[3], unset[4]});
    }
    shoot(editor, QStringLiteral("presets"));

    // Picks two students into a together draft without confirming, so nothing is stored by this
    // picture.
    picker->start(StudentPicker::Mode::Together, unset.value(5));
    picker->pickCurrent();
    picker->goToStudent(unset.value(6));
    picker->pickCurrent();
    shoot(picker, QStringLiteral("student-picker"));

    const QList<caps::CapRow> rows = caps::capRows(db);
    if (!rows.isEmpty()) caps::setCap(db, rows.first().banId, QStringLiteral("45"));
    shoot(caps, QStringLiteral("class-caps"));

    // A pre-assigned student: the window lists the broken preset beside the proposed partner.
    ws.loadStuTeshu(db);
    // Defaults to unset[7], but prefers the first pre-assigned student with stuJi 1 who already
    // has a class.
    int mover = unset.value(7);
    for (size_t i = 0; i < ws.yufenStu.size(); ++i) {
        const int s = ws.yufenStu[i];
        if (s > 0 && ws.stuJi[s] == 1 &&
            db.scalarInt(QStringLiteral("select banId from stu where stuId=?"), {s}) > 0) {
            mover = s;
            break;
        }
    }
    if (move->prepare(mover)) {
        // Moves the current cell down the class grid until a partner and a warning are both shown,
        // or the rows run out.
        for (int r = 0;
             r < move->classGrid()->rowCount() && (move->partner() == 0 || move->warning().isEmpty()); ++r)
            move->classGrid()->setCurrentCell(r, 1);
        shoot(move, QStringLiteral("move"));
    } else {
        // A mover the dialog refuses makes the result false, yet the remaining picture is still
        // saved.
        ok = false;
    }
    shoot(mode, QStringLiteral("move-mode"));
    return ok;
}

}  // namespace qhfb
