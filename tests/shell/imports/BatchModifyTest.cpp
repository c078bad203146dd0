// Batch modification through its window: the template written from the ticked entries, the filled
// template read back into the coloured result grid, and the changes written on confirmation.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ImportTestSupport.h"
#include "shell/imports/BatchModifyDialog.h"
#include "shell/imports/PreviewTable.h"

namespace qhfb::test {
namespace {

// Unpacks a colour stored with red in the low byte, green in the next and blue in bits 16–23; for
// example 0x0000FF gives pure red. The batch colour constants are compared in this form.
QColor bgr(quint32 c) { return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)); }

// Texts of the list's entries in list order, either all of them or only the checked ones.
QStringList entryTexts(QListWidget* list, bool tickedOnly) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (!tickedOnly || list->item(i)->checkState() == Qt::Checked) out << list->item(i)->text();
    return out;
}

// Grid position of the first cell with this text; (-1, -1) when none.
std::pair<int, int> find(PreviewTable* g, const QString& text) {
    // Row 0 of the grid is the title row, so the search starts at row 1 and walks row by row, left
    // to right.
    for (int r = 1; r < g->gridRows(); ++r)
        for (int c = 0; c < g->gridColumns(); ++c)
            if (g->cell(r, c) == text) return {r, c};
    return {-1, -1};
}

QColor background(PreviewTable* g, std::pair<int, int> at) {
    // The preview model has no title row, so grid row r is model row r - 1; an invalid QColor
    // means the cell has no background set.
    return g->previewModel()
        ->data(g->previewModel()->index(at.first - 1, at.second), Qt::BackgroundRole)
        .value<QColor>();
}

TEST(BatchModifyWindow, TemplateWrittenFilledInAndImported) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    BatchModifyDialog* d = importWindows(*s.w)->batchDialog();
    // base has no extension; the window adds .xls when writing the template.
    const QString base = program.path(S("表模"));
    const QString edited = program.path(S("已填.xlsx"));

    // These checks are registered before the batch-modify click at the end opens the window; the
    // final ok click closes it so that click returns.
    whenShown(d, [&] {
        EXPECT_EQ(d->windowTitle(), S("批量修改导入"));
        EXPECT_EQ(d->width(), BatchModifyDialog::kNarrowWidth);
        EXPECT_FALSE(d->resultPanel()->isVisible());
        EXPECT_FALSE(d->okButton()->isVisible());
        EXPECT_FALSE(d->fieldPanel()->isVisible());
        EXPECT_EQ(d->showFieldsButton()->text(), S("第一步：生成表模"));
        EXPECT_EQ(entryTexts(d->entryList(), false),
                  S("姓名 年级 性别 语文 数学 班级").split(QLatin1Char(' ')));
        EXPECT_TRUE(entryTexts(d->entryList(), true).isEmpty());

        // Step one shows the field panel and hides the button that opened it.
        QTest::mouseClick(d->showFieldsButton(), Qt::LeftButton);
        EXPECT_TRUE(d->fieldPanel()->isVisible());
        EXPECT_FALSE(d->showFieldsButton()->isVisible());
        // With nothing ticked, creating the template only shows a prompt and writes no file.
        QTest::mouseClick(d->createTemplateButton(), Qt::LeftButton);
        EXPECT_EQ(s.prompts.shown, QStringList{S("未选择要修改的信息项。")});

        // A double click ticks an entry, a second one unticks it.
        QListWidget* list = d->entryList();
        // Emitting itemDoubleClicked drives the toggle directly: item 3 (语文) is ticked, item 4
        // (数学) is ticked and then unticked, and item 5 (班级) is ticked through its check state.
        emit list->itemDoubleClicked(list->item(3));
        emit list->itemDoubleClicked(list->item(4));
        emit list->itemDoubleClicked(list->item(4));
        list->item(5)->setCheckState(Qt::Checked);
        EXPECT_EQ(entryTexts(list, true), S("语文 班级").split(QLatin1Char(' ')));
        s.prompts.fileNames.push_back(base);
        QTest::mouseClick(d->createTemplateButton(), Qt::LeftButton);
        // Writing the template leaves 年级 ticked too, alongside 语文 and 班级.
        EXPECT_EQ(entryTexts(list, true), S("年级 语文 班级").split(QLatin1Char(' ')));
        EXPECT_EQ(s.shown, QStringList{base + S(".xls")});
        EXPECT_EQ(d->showFieldsButton()->text(), S("重新生成表模"));
        EXPECT_TRUE(d->templateWrittenLabel()->isVisible());
        // After writing, the template label shows and the field panel closes again.
        EXPECT_FALSE(d->fieldPanel()->isVisible());

        // Fill the template in: columns id, 年级, 语文, 班级; rows in the order of the students.
        const SheetReadResult tpl = readFirstSheet(base + S(".xls"));
        ASSERT_TRUE(tpl.ok);
        EXPECT_EQ((QStringList{tpl.sheet.text(1, 1), tpl.sheet.text(1, 2), tpl.sheet.text(1, 3),
                               tpl.sheet.text(1, 4)}),
                  cells("id(此项不要修改),年级,语文,班级"));
        // rows keeps the title row at index 0, then one row per student in sheet order.
        std::vector<QStringList> rows;
        for (int r = 1; r <= tpl.sheet.rowCount(); ++r)
            rows.push_back(
                {tpl.sheet.text(r, 1), tpl.sheet.text(r, 2), tpl.sheet.text(r, 3), tpl.sheet.text(r, 4)});
        // Finds the row whose column 0 holds this id; with no match it falls back to the title
        // row.
        auto rowOf = [&](int id) -> QStringList& {
            for (QStringList& row : rows)
                if (row[0] == QString::number(id)) return row;
            return rows.front();
        };
        rowOf(school.zhangsan)[2] = S("85.25");  // 852, the even neighbour
        rowOf(school.lisi)[2] = S("abc");
        rowOf(school.wangwu)[3] = S("2班");
        rowOf(school.qianqi)[3] = S("2班");  // 初三 has no 2班
        // Two extra rows with bad ids: 12a is no number and 999 matches no student.
        rows.push_back(cells("12a,初一,90,"));
        rows.push_back(cells("999,初一,90,"));
        ASSERT_TRUE(writeSheet(edited, rows));

        s.prompts.fileNames.push_back(edited);
        QTest::mouseClick(d->importButton(), Qt::LeftButton);
        EXPECT_EQ(s.prompts.dialogTitles.last(), S("导入信息修改数据"));
        EXPECT_TRUE(d->resultPanel()->isVisible());
        EXPECT_EQ(d->width(), BatchModifyDialog::kWideWidth);
        EXPECT_EQ(d->importButton()->text(), S("重新选择文件导入"));
        // Errors: 李四's score, 赵六's empty class, 钱七's class, the two ids.
        EXPECT_EQ(d->errorCountLabel()->text(), S("5人"));
        // The two changes are zhangsan's score and wangwu's class; rows with errors are not
        // counted as changes.
        EXPECT_EQ(d->changeCountLabel()->text(), S("2人"));
        EXPECT_EQ(d->okButton()->text(), S("确认导入(修改2人)"));
        EXPECT_TRUE(d->okButton()->isVisible());
        ASSERT_TRUE(d->okButton()->isEnabled());

        PreviewTable* g = d->resultGrid();
        EXPECT_EQ((QStringList{g->cell(0, 0), g->cell(0, 1), g->cell(0, 2), g->cell(0, 3)}),
                  cells("ID,年级,语文,班级"));
        // The last grid row counts the data rows, rows.size() - 1 once the title row is left out.
        EXPECT_EQ(g->cell(g->gridRows() - 1, 0), S("共%1条数据").arg(rows.size() - 1));
        const auto notNumber = find(g, S("错:abc不是数字"));
        const auto wrongClass = find(g, S("错:2班 与年级不对应"));
        // The entered 85.25 is shown as 85.2 in the grid.
        const auto score = find(g, S("85.2"));
        const auto moved = find(g, S("2班"));
        for (const auto& at : {notNumber, wrongClass, score, moved}) ASSERT_GE(at.first, 1);
        EXPECT_NE(find(g, S("错:12a不是ID")).first, -1);
        EXPECT_NE(find(g, S("错:999无此ID")).first, -1);
        EXPECT_EQ(background(g, notNumber), bgr(kBatchErrorColor));
        EXPECT_EQ(background(g, wrongClass), bgr(kBatchErrorColor));
        EXPECT_EQ(background(g, score), bgr(kBatchChangeColor));
        EXPECT_EQ(background(g, moved), bgr(kBatchChangeColor));
        EXPECT_FALSE(background(g, {score.first, 0}).isValid());  // the id column stays plain

        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(s.w->batchModifyButton(), Qt::LeftButton);
    // Confirming closes the window. The database then shows zhangsan at 852 and wangwu moved to
    // ban2, while lisi, zhaoliu and qianqi, whose rows had errors, keep their stored values.
    EXPECT_FALSE(d->isVisible());
    Database& db = s.w->store().db();
    EXPECT_EQ(
        db.scalar(S("select group_concat(stuId||':'||ifnull(语文,'-')||':'||ifnull(banId,'-'),' ') from stu"))
            .toString(),
        S("%1:852:%2 %3:700:%4 %5:600:%4 %6:650:0 %7:880:%8 %9:500:%2")
            .arg(school.zhangsan)
            .arg(school.ban1)
            .arg(school.lisi)
            .arg(school.ban2)
            .arg(school.wangwu)
            .arg(school.zhaoliu)
            .arg(school.qianqi)
            .arg(school.ban31)
            .arg(school.sunba));
    EXPECT_EQ(s.prompts.shown.last(), S("导入完成，修改了2位学生数据"));
}

TEST(BatchModifyWindow, UnchangedTemplateFindsNothingAndTaskWithoutStudentsOffersNothing) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    BatchModifyDialog* d = importWindows(*s.w)->batchDialog();
    // Driven through calls instead of clicks: prepare and show, open step one, tick every entry,
    // write the template and import it unchanged.
    d->prepare();
    d->show();
    d->showFields();
    d->selectAll();
    const QString file = program.path(S("表模.xls"));
    s.prompts.fileNames.push_back(file);
    d->createTemplate();
    s.prompts.fileNames.push_back(file);
    d->importSheet();
    // No cell differs from the stored data, so the confirm button says so and stays disabled.
    EXPECT_EQ(d->okButton()->text(), S("未发现有修改过的数据"));
    EXPECT_FALSE(d->okButton()->isEnabled());
    EXPECT_EQ(d->changeCountLabel()->text(), S("未发现"));
    EXPECT_EQ(d->errorCountLabel()->text(), S("2人"));  // 王五 and 赵六 have no class
    d->showFields();                                    // back to step 1: narrow again
    EXPECT_FALSE(d->okButton()->isVisible());
    EXPECT_EQ(d->width(), BatchModifyDialog::kNarrowWidth);
    d->close();

    // A task with one grade and no students, closed so the shell can open its file.
    TaskFixture empty;
    empty.addGrade(S("初一"));
    empty.store().closeData();
    ASSERT_TRUE(s.w->openTask(empty.path()));
    d->prepare();
    // Without students step one is disabled, the import is disabled and the entry list is empty.
    EXPECT_EQ(d->showFieldsButton()->text(), S("第一步：没有可以导出的学生"));
    EXPECT_FALSE(d->showFieldsButton()->isEnabled());
    EXPECT_FALSE(d->importButton()->isEnabled());
    EXPECT_EQ(d->entryList()->count(), 0);
}

}  // namespace
}  // namespace qhfb::test
