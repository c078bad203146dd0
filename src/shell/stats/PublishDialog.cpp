/*
 * A dialog that picks the grades for the public class list and writes that list as a file.
 * prepare() must run before each showing: it reads the working set and the tree's selected node
 * from the main window, refills the list of grades with check boxes and ticks the masking box
 * again. exportList collects the ticked grade ids and asks for a path through Prompts. It then
 * builds a Publication from the task database, with names masked or not, and writes it as PDF or
 * HTML according to the chosen filter. On success it reports in the status bar, shows the file and
 * closes the dialog.
 */
#include "shell/stats/PublishDialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "division/WorkingSet.h"
#include "printing/PublicationPrint.h"
#include "shell/main/ClassTree.h"
#include "shell/main/MainWindow.h"
#include "stats/Export.h"
#include "stats/Publication.h"
#include "taskstore/DbFailure.h"

namespace qhfb {

namespace {
const QString kGradesLabel = QStringLiteral("公示的年级：");
const QString kMask = QStringLiteral("隐去姓名中间的字（张*明、欧阳*华、张*）");
const QString kNote = QStringLiteral(
    "公示名单只列各班学生姓名，不含成绩等其他信息；每页注明日期、随机种子、是否深度均衡和数据指纹，"
    "任何人都可以用 qhfb verify 按种子重新分班核对。");
const QString kExport = QStringLiteral("导出...");
const QString kCancel = QStringLiteral("取消");
const QString kSaveTitle = QStringLiteral("导出分班公示");
// exportList treats filter type 2, the second entry, as a web page and any other type as PDF.
const QString kFilter = QStringLiteral("PDF 文件 (*.pdf)|*.PDF|网页文件 (*.htm)|*.HTM");
const QString kNoGrade = QStringLiteral("请选择要公示的年级。");
const QString kExportedTo = QStringLiteral("已导出分班公示到 ");
}  // namespace

PublishDialog::PublishDialog(MainWindow& w) : QDialog(&w), w_(w) {
    setObjectName(QStringLiteral("PublishDialog"));
    setWindowTitle(kPublicationTitle);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(kGradesLabel, this));
    gradeList_ = new QListWidget(this);
    gradeList_->setObjectName(QStringLiteral("gradeList"));
    v->addWidget(gradeList_, 1);
    maskBox_ = new QCheckBox(kMask, this);
    maskBox_->setObjectName(QStringLiteral("maskBox"));
    v->addWidget(maskBox_);
    auto* note = new QLabel(kNote, this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #555;"));
    v->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    // The button's clicked signal goes to exportList and the box's accepted signal is not
    // connected, so the dialog stays open until a successful export calls accept.
    exportButton_ = buttons->addButton(kExport, QDialogButtonBox::AcceptRole);
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    QPushButton* cancel = buttons->addButton(kCancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    v->addWidget(buttons);
    connect(exportButton_, &QPushButton::clicked, this, &PublishDialog::exportList);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 340);
}

void PublishDialog::prepare() {
    const WorkingSet& ws = w_.workingSet();
    const ClassTree* tree = w_.classTree();
    const int node = w_.selectedNode();
    // With an empty tree the node lookups are skipped and kind stays 0, which leaves selectedGrade
    // at 0 and ticks every grade.
    const int kind = tree->nodeCount() > 0 ? tree->nodeKind(node) : 0;
    const int id = tree->nodeCount() > 0 ? tree->nodeId(node) : 0;
    int selectedGrade = 0;
    if (kind == 1) selectedGrade = id;
    // A class node maps to its grade through banJi, guarded to ids 1..banMax. For example, class 5
    // with banJi[5] == 2 ticks grade 2 alone.
    if (kind == 2 && id > 0 && id <= ws.banMax) selectedGrade = ws.banJi[static_cast<size_t>(id)];
    if (kind == 3) selectedGrade = -id;
    gradeList_->clear();
    // Grades with empty names are skipped, so a row's grade id comes from its UserRole data and
    // not from its row index.
    for (int j = 1; j <= ws.jiMax; ++j) {
        if (ws.jiName[static_cast<size_t>(j)].isEmpty()) continue;
        auto* item = new QListWidgetItem(ws.jiName[static_cast<size_t>(j)], gradeList_);
        item->setData(Qt::UserRole, j);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(selectedGrade == 0 || selectedGrade == j ? Qt::Checked : Qt::Unchecked);
    }
    // Set again on each prepare, so an untick from an earlier opening does not carry over.
    maskBox_->setChecked(true);
}

// The ids come in list order, which is ascending grade id.
std::vector<int> PublishDialog::tickedGrades() const {
    std::vector<int> grades;
    for (int i = 0; i < gradeList_->count(); ++i)
        if (gradeList_->item(i)->checkState() == Qt::Checked)
            grades.push_back(gradeList_->item(i)->data(Qt::UserRole).toInt());
    return grades;
}

void PublishDialog::exportList() {
    Prompts& prompts = w_.prompts();
    const std::vector<int> grades = tickedGrades();
    if (grades.empty()) {
        prompts.message(kNoGrade);
        return;
    }
    int type = 1;
    // The proposed name is the title followed by a yyyyMMddHHmmss timestamp with no separator.
    const QString proposed =
        kPublicationTitle + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString path = prompts.saveFileNameAndType(kSaveTitle, kFilter, proposed, &type);
    if (path.isEmpty()) return;
    const QString ext = type == 2 ? QStringLiteral(".htm") : QStringLiteral(".pdf");
    // The extension is added only when missing, compared without case, so "x.HTM" is kept as
    // typed.
    if (!path.endsWith(ext, Qt::CaseInsensitive)) path += ext;
    QString error;
    bool ok = false;
    // publicationOf reads the database and may throw. The exception becomes a message through
    // dbFailureMessage, while the writers report their own failures through error.
    try {
        const Publication pub = publicationOf(w_.store().db(), grades, maskBox_->isChecked());
        ok = type == 2 ? writePublicationHtml(pub, path, &error) : printing::writePublicationPdf(pub, path, &error);
    } catch (const std::exception& e) {
        error = dbFailureMessage(e);
    }
    // One message either way; on failure the dialog stays open for another try.
    prompts.message(ok ? kExportDone : error);
    if (!ok) return;
    w_.tell(kExportedTo + path);
    w_.showInFileManager(path);
    accept();
}

}  // namespace qhfb
