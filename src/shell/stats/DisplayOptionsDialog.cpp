/*
 * Builds the display options dialog and ties each of its six check boxes to one boolean in the
 * settings. Ticking a box writes that boolean at once and then calls reshowKey, which applies the
 * switch to the main window's controls. showEvent loads the boxes from the settings with loading_
 * set, so that loading writes and applies nothing.
 */
#include "shell/stats/DisplayOptionsDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/Settings.h"
#include "shell/main/MainWindow.h"
#include "shell/main/StudentList.h"
#include "shell/stats/StatsSideBar.h"

namespace qhfb {

namespace {
const QString kTitle = QStringLiteral("界面显示");
const QString kShowAll = QStringLiteral("恢复默认（全部显示）");
const QString kShowSettings = QStringLiteral("全屏分班设置 >>");
// Captions with the closing and opening curly quotes in that order, as the program has always shown them.
const struct {
    const char* name;
    const char* caption;
} kBoxes[6] = {{"chkShowKeyYuSe", "显示”预设“按钮"},       {"chkShowKeyLight", "显示高亮预设开关"},
               {"chkShowKeyFenban", "显示”自动分班“按钮"}, {"chkShowKeyField", "显示”项目“设置按钮"},
               {"chkShowKeyInput", "显示导入数据按钮"},    {"chkShowKeyRight", "显示右侧边栏"}};
}  // namespace

DisplayOptionsDialog::DisplayOptionsDialog(MainWindow& w) : QDialog(&w), w_(w) {
    setObjectName(QStringLiteral("DisplayOptionsDialog"));
    setWindowTitle(kTitle);
    auto* v = new QVBoxLayout(this);
    auto* group = new QGroupBox(kTitle, this);
    auto* g = new QVBoxLayout(group);
    // Box i handles key i + 1, which matches both the Switch values Presets = 1 to SideBar = 6 and
    // the order of kBoxes.
    for (int i = 0; i < 6; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(kBoxes[i].caption), group);
        box->setObjectName(QString::fromLatin1(kBoxes[i].name));
        g->addWidget(box);
        boxes_[static_cast<size_t>(i)] = box;
        const int key = i + 1;
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            if (loading_) return;
            *valueOf(key) = on;
            reshowKey(key);
        });
    }
    v->addWidget(group);
    auto* all = new QPushButton(kShowAll, this);
    all->setObjectName(QStringLiteral("btnShowAll"));
    all->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, &DisplayOptionsDialog::showAll);
    v->addWidget(all);
    auto* bottom = new QHBoxLayout;
    showSettingsButton_ = new QPushButton(kShowSettings, this);
    showSettingsButton_->setObjectName(QStringLiteral("showSettingsButton"));
    showSettingsButton_->setAutoDefault(false);
    connect(showSettingsButton_, &QPushButton::clicked, this, &DisplayOptionsDialog::showSettingsRequested);
    bottom->addWidget(showSettingsButton_);
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    v->addLayout(bottom);
    // The minimum size keeps the laid-out size, with a width of at least 280 pixels.
    setMinimumSize(sizeHint().expandedTo(QSize(280, 0)));
}

// Maps a key to its settings field; any key outside 1..5 falls through to guiRight, the side bar's
// switch.
bool* DisplayOptionsDialog::valueOf(int key) const {
    Settings& s = w_.settings();
    switch (key) {
        case Presets:
            return &s.guiYuse;
        case Highlight:
            return &s.guiLight;
        case Divide:
            return &s.guiFenban;
        case Items:
            return &s.guiField;
        case Imports:
            return &s.guiInput;
        default:
            return &s.guiRight;
    }
}

void DisplayOptionsDialog::showEvent(QShowEvent* event) {
    // The boxes take the current values without applying anything.
    loading_ = true;
    for (int key = 1; key <= 6; ++key) boxes_[static_cast<size_t>(key - 1)]->setChecked(*valueOf(key));
    loading_ = false;
    QDialog::showEvent(event);
}

void DisplayOptionsDialog::reshowKey(int key) {
    const bool on = *valueOf(key);
    switch (key) {
        case Presets:
            w_.presetButton()->setVisible(on);
            break;
        case Highlight:
            // Turning the highlight switch off also clears lightOpen. The light switch and the
            // list for the selected node are then redrawn, whichever way the switch went.
            if (!on) w_.settings().lightOpen = 0;
            w_.studentList()->updateLightSwitch();
            w_.reshowDb(w_.selectedNode());
            break;
        case Divide:
            w_.divideButton()->setVisible(on);
            break;
        case Items:
            w_.itemsButton()->setVisible(on);
            break;
        case Imports:
            w_.importClassesButton()->setVisible(on);
            w_.importStudentsButton()->setVisible(on);
            w_.batchModifyButton()->setVisible(on);
            break;
        case SideBar:
            w_.sideBar()->setVisible(on);
            break;
        default:
            break;
    }
}

// Each box that changes emits toggled and so applies its own switch; boxes that are already ticked
// emit nothing and are not applied again.
void DisplayOptionsDialog::showAll() {
    for (QCheckBox* box : boxes_) box->setChecked(true);
}

}  // namespace qhfb
