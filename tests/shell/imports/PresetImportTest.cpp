// The preset import window in its kinds: the checks it shows, what it stores, the class move with
// its mode chooser, and the preset editor asking for an import.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "ImportTestSupport.h"
#include "shell/imports/PresetImportDialog.h"
#include "shell/imports/PreviewTable.h"
#include "shell/main/StudentList.h"
#include "shell/presets/MoveModeDialog.h"
#include "shell/presets/MoveStudentDialog.h"

namespace qhfb::test {
namespace {

// Every test gets its own temporary program folder and a shell with the sample school's task open.
// It also gets the import windows and their single preset dialog, which each test reuses. The
// ASSERT in SetUp ends the test before the body runs if the task fails to open, so windows and d
// are only read once they have been set.
struct PresetWindow : ::testing::Test {
    School school;
    TempDir program;
    Shell s{program.root()};
    ImportWindows* windows = nullptr;
    PresetImportDialog* d = nullptr;
    void SetUp() override {
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        windows = importWindows(*s.w);
        d = windows->presetDialog();
    }
    Database& db() { return s.w->store().db(); }
    // Writes the rows as an xlsx file in the program's temporary folder and returns its path. A
    // failed write is only recorded, so the test goes on and fails later at the load.
    QString sheet(const char* name, const std::vector<QStringList>& rows) {
        const QString path = program.path(S(name));
        EXPECT_TRUE(writeSheet(path, rows));
        return path;
    }
};

// Prepares kinds 1 to 6 in turn, and each must come up with an empty file name and a disabled
// import button. The sizes are compared by list index: index 2 is kind 3 and index 5 is kind 6.
TEST_F(PresetWindow, EveryKindHasItsCaptionAndPicture) {
    QList<QSize> sizes;
    for (int kind = 1; kind <= 6; ++kind) {
        d->prepare(PresetKind(kind));
        EXPECT_EQ(d->windowTitle(), presetImportCaption(PresetKind(kind)));
        const QPixmap pix = d->picture()->pixmap();
        ASSERT_FALSE(pix.isNull()) << kind;
        sizes << pix.size();
        EXPECT_FALSE(d->importButton()->isEnabled());
        EXPECT_TRUE(d->fileNameEdit()->text().isEmpty());
    }
    // Row sheets of three columns, group sheets wider, the hold-back sheet narrower.
    EXPECT_GT(sizes[2].width(), sizes[0].width());
    EXPECT_LT(sizes[5].width(), sizes[0].width());
}

// The dialog is modal, so its checks run inside whenShown while importPresets(1) blocks. The open
// button takes the file name queued in s.prompts.fileNames instead of asking.
TEST_F(PresetWindow, PreAssignSheetIsCheckedAndStored) {
    const QString file = sheet("预分班.xlsx", {cells("年级,姓名,预分班"), cells("初一,张 三,2班"),
                                               cells("初一,无名,1班"), cells("初三,钱七,1班")});
    bool imported = false;
    whenShown(d, [&] {
        EXPECT_EQ(d->windowTitle(), S("从Excel表导入“预分班”信息"));
        s.prompts.fileNames.push_back(file);
        QTest::mouseClick(d->openButton(), Qt::LeftButton);
        EXPECT_EQ(d->messageList()->toPlainText(),
                  S("第2位学生找不到，青禾分班数据中不存在初一 的无名，请确保导入内容一字不差。"));
        PreviewTable* g = d->preview();
        // Row 0 holds the headers behind a leading 序号 column, so the first data row's name sits at
        // (1, 2). The sheet's "张 三" must show there as 张三.
        EXPECT_EQ((QStringList{g->cell(0, 0), g->cell(0, 1), g->cell(0, 2), g->cell(0, 3), g->cell(1, 2)}),
                  cells("序号,年级,姓名,预分班,张三"));
        ASSERT_TRUE(d->importButton()->isEnabled());
        QTest::mouseClick(d->importButton(), Qt::LeftButton);
    });
    imported = windows->importPresets(1);
    EXPECT_TRUE(imported);
    EXPECT_EQ(s.prompts.dialogTitles, QStringList{S("导入excel预分班数据")});
    // group_concat joins the stuId:yufen pairs with spaces. Two pairs are expected, 张三 in ban2 and
    // 钱七 in ban31, and the unknown 无名 is left out.
    EXPECT_EQ(db().scalar(S("select group_concat(stuId||':'||yufen,' ') from teshu")).toString(),
              S("%1:%2 %3:%4").arg(school.zhangsan).arg(school.ban2).arg(school.qianqi).arg(school.ban31));
}

// The dialog is shown without exec, so it can be driven directly. Group 2 keeps only 王五 because 无名
// is not found, so it is warned about and dropped. Group 1 is stored with both its members under
// group number 1.
TEST_F(PresetWindow, GroupWithOneFoundMemberIsDroppedAndTheOthersStored) {
    d->prepare(PresetKind::Together);
    d->show();
    d->loadSheet(
        sheet("同班.xlsx", {cells("年级,姓名1,姓名2"), cells("初一,张三,李四"), cells("初一,王五,无名")}));
    EXPECT_TRUE(d->messageList()->toPlainText().contains(S("第2组人数不满2人，建议填写正确后再导入。")));
    EXPECT_EQ(d->preview()->cell(2, 0), S("第2组"));
    ASSERT_TRUE(d->importButton()->isEnabled());
    QTest::mouseClick(d->importButton(), Qt::LeftButton);
    EXPECT_TRUE(d->imported());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(db().scalar(S("select group_concat(z||':'||tong,' ') from tong")).toString(),
              S("1:%1 1:%2").arg(school.zhangsan).arg(school.lisi));
}

// The one mode chooser under the main window is answered twice. First Cancel: the import window
// stays open and 王五's banId stays null, which ifnull turns into 0. Then move-only, which stores
// the move.
TEST_F(PresetWindow, ClassMoveWaitsForTheModeAndCancelChangesNothing) {
    auto* mode = s.w->findChild<MoveModeDialog*>();
    ASSERT_NE(mode, nullptr);
    d->prepare(PresetKind::Move);
    d->show();
    d->loadSheet(sheet("调班.xlsx", {cells("年级,姓名,目标班"), cells("初一,王五,2班")}));
    ASSERT_TRUE(d->importButton()->isEnabled());
    whenShown(mode, [&] { QTest::mouseClick(mode->cancelButton(), Qt::LeftButton); });
    QTest::mouseClick(d->importButton(), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());  // cancelled: the window stays open
    EXPECT_FALSE(d->imported());
    EXPECT_EQ(db().scalarInt(S("select ifnull(banId,0) from stu where stuId=?"), {school.wangwu}), 0);

    whenShown(mode, [&] { QTest::mouseClick(mode->moveOnlyButton(), Qt::LeftButton); });
    QTest::mouseClick(d->importButton(), Qt::LeftButton);
    EXPECT_TRUE(d->imported());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(s.prompts.shown.last(), S("导入完成（只调不换）"));
    Database& reopened = s.w->store().db();
    EXPECT_EQ(reopened.scalarInt(S("select banId from stu where stuId=?"), {school.wangwu}), school.ban2);
    // The student's teshu row carries changed = 1 after the move.
    EXPECT_EQ(reopened.scalarInt(S("select changed from teshu where stuId=?"), {school.wangwu}), 1);
}

// Two handlers are queued up front, one for each request, and each fires on the next showing of d.
// Escape closes the dialog so the second request can show it again. The editor is only known as a
// QWidget, so its signal is invoked by name. The captions show that kind 4 opens Apart and kind 5
// opens Move.
TEST_F(PresetWindow, EditorAndMoveWindowOpenItInTheirKind) {
    auto* editor = s.w->findChild<QWidget*>(QStringLiteral("PresetEditor"));
    auto* move = s.w->findChild<MoveStudentDialog*>();
    ASSERT_TRUE(editor && move);
    QStringList captions;
    for (int i = 0; i < 2; ++i)
        whenShown(d, [&] {
            captions << d->windowTitle();
            QTest::keyClick(d, Qt::Key_Escape);
        });
    QMetaObject::invokeMethod(editor, "importRequested", Q_ARG(int, 4));
    emit move->importRequested(5);
    EXPECT_EQ(captions,
              (QStringList{presetImportCaption(PresetKind::Apart), presetImportCaption(PresetKind::Move)}));
}

TEST_F(PresetWindow, TheNarrowButtonBesideMoveOpensItForClassMoves) {
    StudentList* list = s.w->studentList();
    QPushButton* narrow = list->batchMoveButton();
    ASSERT_TRUE(narrow->isVisible());
    ASSERT_TRUE(narrow->isEnabled());
    EXPECT_LT(narrow->width(), list->moveButton()->width());
    // Released over the button, its menu opens at the button's lower left corner.
    QTest::mouseClick(narrow, Qt::LeftButton);
    // The click leaves the popup open, so the menu is hidden by hand after the action is
    // triggered.
    QMenu* menu = list->batchMoveMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->objectName(), S("pmInputTiaoban"));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), S("从Excel批量导入调班信息..."));
    QString caption;
    whenShown(d, [&] {
        caption = d->windowTitle();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    menu->actions()[0]->trigger();
    menu->hide();
    EXPECT_EQ(caption, presetImportCaption(PresetKind::Move));
}

// Stands in for the preset editor: asks for imports by kind and reloads its lists.
class FakeEditor : public QWidget {
    Q_OBJECT
public:
    // Counts calls to reload.
    int reloads = 0;
signals:
    // Carries the preset kind to open, as in the editor test above.
    void importRequested(int kind);
public slots:
    void reload() { ++reloads; }
};

// connectPresetEditor takes the fake editor and returns false for a plain QObject. The first
// request is escaped, so nothing is imported and reload is not called. The second loads a
// two-column sheet and accepts it with Return, which reloads once and sets nopai for 王五.
TEST_F(PresetWindow, PresetEditorRequestsOpenTheWindowAndReloadAfterAnImport) {
    FakeEditor editor;
    ASSERT_TRUE(windows->connectPresetEditor(&editor));
    EXPECT_FALSE(windows->connectPresetEditor(new QObject(&editor)));
    const QString file = sheet("暂不分班.xlsx", {cells("年级,姓名"), cells("初一,王五")});

    whenShown(d, [&] { QTest::keyClick(d, Qt::Key_Escape); });
    emit editor.importRequested(6);
    EXPECT_EQ(editor.reloads, 0);  // nothing imported

    whenShown(d, [&] {
        EXPECT_EQ(d->windowTitle(), S("从Excel表导入“暂不分班”的信息"));
        // The preview has no grid columns before a sheet is loaded, and three once the two-column
        // sheet is open.
        EXPECT_EQ(d->preview()->gridColumns(), 0);
        s.prompts.fileNames.push_back(file);
        QTest::mouseClick(d->openButton(), Qt::LeftButton);
        EXPECT_EQ(d->preview()->gridColumns(), 3);
        QTest::keyClick(d, Qt::Key_Return);
    });
    emit editor.importRequested(6);
    EXPECT_EQ(editor.reloads, 1);
    EXPECT_EQ(db().scalarInt(S("select nopai from teshu where stuId=?"), {school.wangwu}), 1);
}

}  // namespace
}  // namespace qhfb::test

#include "PresetImportTest.moc"
