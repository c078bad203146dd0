/*
 * Wires the statistics windows onto a built main window and takes screenshots of them.
 * attachStatsWindows makes the list output menus (only when the student list has both of its
 * buttons), the chart window and the display options. Where the show settings and summary windows
 * exist, it links them to their buttons, then installs the layer reset. shootPublication and
 * shootStatsWindows put these objects into fixed states (selected nodes, layers, an open menu,
 * prepared dialogs) and pass each widget to the SaveShot callback. Results are ANDed, so one
 * failed shot fails the run while the remaining shots are still taken.
 */
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QTextStream>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "printing/PrintJobs.h"
#include "printing/PublicationPrint.h"
#include "shell/FeatureWindows.h"
#include "shell/division/SummaryWindow.h"
#include "shell/main/ClassTree.h"
#include "shell/main/MainWindow.h"
#include "shell/main/StudentList.h"
#include "shell/show/ShowSettingsDialog.h"
#include "shell/stats/ChartWindow.h"
#include "shell/stats/DisplayOptionsDialog.h"
#include "shell/stats/ListOutput.h"
#include "shell/stats/PrintPreviewWindow.h"
#include "shell/stats/PublishDialog.h"
#include "shell/stats/StatsSideBar.h"

namespace qhfb {

namespace {
// The layer choice is reset to its first entry whenever the main window is shown.
class LayerReset : public QObject {
public:
    // Parented to the main window, so it lives as long as the filter it installs there.
    LayerReset(MainWindow& w) : QObject(&w), w_(w) { w.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false lets the Show event carry on to the window as usual.
        if (watched == &w_ && event->type() == QEvent::Show) w_.sideBar()->setLayerIndex(0);
        return false;
    }

private:
    MainWindow& w_;
};
}  // namespace

void attachStatsWindows(MainWindow& w) {
    // The desktop hook may be empty, in which case showing a file does nothing.
    auto showFile = [&w](const QString& path) {
        if (w.desktopHooks().showInFileManager) w.desktopHooks().showInFileManager(path);
    };

    auto* exportButton = w.studentList()->findChild<QPushButton*>(QStringLiteral("btnOut"));
    auto* printButton = w.studentList()->findChild<QPushButton*>(QStringLiteral("btnPr"));
    // The buttons are found by object name; if either is missing no ListOutput is made and neither
    // button's enabled state is touched.
    if (exportButton && printButton) {
        auto* output = new ListOutput(w, exportButton, printButton);
        output->setObjectName(QStringLiteral("listOutput"));
        exportButton->setEnabled(true);
        printButton->setEnabled(true);
    }

    auto* chart = new ChartWindow(w.store(), w.workingSet(), w.prompts(), &w);
    // A saved chart picture is announced in the status bar before the file is shown.
    chart->setFileShower([&w, showFile](const QString& path) {
        w.tell(QStringLiteral("已保存图片到 ") + path);
        showFile(path);
    });
    QObject::connect(w.sideBar(), &StatsSideBar::chartRequested, chart, [chart] { chart->exec(); });

    auto* options = new DisplayOptionsDialog(w);
    QObject::connect(w.displayOptionsButton(), &QToolButton::clicked, options,
                     [options] { options->exec(); });
    w.displayOptionsButton()->setEnabled(true);
    // The show settings belong to the full-screen show; the button leads there in their options layout.
    auto* showSettings = w.findChild<ShowSettingsDialog*>();
    options->showSettingsButton()->setEnabled(showSettings != nullptr);
    // The signal is connected only when a show settings dialog exists; setShowLayout(false) opens
    // it on the options layout.
    if (showSettings)
        QObject::connect(options, &DisplayOptionsDialog::showSettingsRequested, showSettings, [showSettings] {
            showSettings->setShowLayout(false);
            showSettings->exec();
        });

    // 所有统计数据...: the division summary of the whole school, its toggle hidden.
    if (auto* summary = w.findChild<SummaryWindow*>()) {
        QObject::connect(w.sideBar(), &StatsSideBar::summaryRequested, summary, [summary] {
            // Prepared again before each exec, so the summary always opens on the whole school.
            summary->prepareForSchool();
            summary->exec();
        });
        w.sideBar()->summaryButton()->setEnabled(true);
    }

    new LayerReset(w);
}

// Rendered by poppler's pdftoppm.
bool shootPublication(MainWindow& w, const SaveShot& save) {
    // The temporary directory and its files are removed when it goes out of scope, so neither the
    // PDF nor the PNG outlives this call.
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("publish.pdf"));
    std::vector<int> grades;
    // Every grade id from 1 to jiMax is listed, named or not, and names are masked.
    for (int j = 1; j <= w.workingSet().jiMax; ++j) grades.push_back(j);
    if (!printing::writePublicationPdf(publicationOf(w.store().db(), grades, true), pdf)) return false;
    const QString prefix = tmp.filePath(QStringLiteral("page"));
    // pdftoppm renders only page 1 (-f 1 -l 1) at 90 dpi, and -singlefile writes prefix + ".png"
    // with no page-number suffix.
    const int rendered = QProcess::execute(
        QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                     QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix});
    // An installed program need not have poppler beside it: that one picture is left out, not the rest.
    if (rendered == -2) {
        // QProcess::execute returns -2 when the program cannot be started.
        QTextStream(stdout) << "skipped publish.png: pdftoppm (poppler-utils) is not installed" << Qt::endl;
        return true;
    }
    // Any other nonzero result, including -1 for a crash, counts as a failed shot.
    if (rendered != 0) return false;
    QLabel page;
    const QPixmap image(prefix + QStringLiteral(".png"));
    if (image.isNull()) return false;
    page.setPixmap(image);
    page.resize(image.size());
    return save(&page, QStringLiteral("publish"));
}

bool shootStatsWindows(MainWindow& w, const SaveShot& save) {
    bool ok = true;
    ClassTree* tree = w.classTree();
    StatsSideBar* side = w.sideBar();
    // The fixed nodes and layers used below must exist in the loaded data for the shots to show
    // anything.
    side->setLayerIndex(0);
    tree->selectNode(tree->indexOf(1, 1));
    ok &= save(side, QStringLiteral("sidebar-grade"));
    tree->selectNode(tree->indexOf(2, 2));
    side->setLayerIndex(2);
    side->chartThumbnail()->setHighlighted(true);  // the hover preview
    ok &= save(side, QStringLiteral("sidebar-class"));
    // The highlight is turned off again so it does not appear in later shots.
    side->chartThumbnail()->setHighlighted(false);
    side->setLayerIndex(0);

    if (auto* chart = w.findChild<ChartWindow*>()) {
        chart->show();
        // A score item, then a text item of the same grade.
        QTableWidget* items = chart->itemList();
        // Selects rows one by one until the chart's first label ending in 平均分 matches the wanted
        // kind. If no row matches, the last row stays selected and is shot anyway.
        auto shoot = [&](bool score, const QString& name) {
            for (int r = 0; r < items->rowCount(); ++r) {
                items->setCurrentCell(r, 0);
                const QStringList& labels = chart->chartData().labels;
                if (!labels.isEmpty() && labels.first().endsWith(QStringLiteral("平均分")) == score) break;
            }
            ok &= save(chart, name);
        };
        shoot(true, QStringLiteral("chart-score"));
        shoot(false, QStringLiteral("chart-text"));
        chart->hide();
    }

    // The node is selected again so the menu captions and the print caption below refer to it.
    tree->selectNode(tree->indexOf(1, 1));
    if (auto* output = w.findChild<ListOutput*>()) {
        // The export menu open below its button, painted over the main window.
        auto* exportButton = w.studentList()->findChild<QPushButton*>(QStringLiteral("btnOut"));
        QMenu* menu = output->exportMenu();
        output->prepareMenu(menu);
        // The menu opens at the bottom-left corner of its button. It is a separate window that
        // w.grab does not capture, so after processEvents paints it, it is grabbed and drawn over
        // the shot at its mapped position.
        menu->popup(exportButton->mapToGlobal(QPoint(0, exportButton->height())));
        QApplication::processEvents();
        QPixmap shot = w.grab();
        {
            QPainter painter(&shot);
            painter.drawPixmap(w.mapFromGlobal(menu->pos()), menu->grab());
        }
        menu->hide();
        QLabel picture;
        picture.setPixmap(shot);
        picture.resize(shot.size());
        ok &= save(&picture, QStringLiteral("export-classes"));

        PrintPreviewWindow* preview = output->previewWindow();
        // The preview gets the same job as printing the shown students, titled with the selected
        // node.
        preview->setJob(output->shownStudentsPrint(), printing::studentListSetup(output->selectedCaption()));
        preview->show();
        QApplication::processEvents();
        ok &= save(preview, QStringLiteral("print-preview"));
        preview->hide();

        PublishDialog* publish = output->publishDialog();
        // prepare runs first so the grade ticks follow the node selected above.
        publish->prepare();
        publish->show();
        ok &= save(publish, QStringLiteral("publish-dialog"));
        publish->hide();
    }

    if (auto* options = w.findChild<DisplayOptionsDialog*>()) {
        options->show();
        ok &= save(options, QStringLiteral("options"));
        options->hide();
    }
    // Node 0 is selected at the end, returning the tree to its root.
    tree->selectNode(0);
    return ok;
}

}  // namespace qhfb
