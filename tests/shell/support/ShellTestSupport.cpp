#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace qhfb::test {

namespace {
// One QApplication for every test, offscreen, made before any fixture asks for a core application.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_shell";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
    }
    // The application outlives every test and is never destroyed: tearing it down from the exit
    // handlers, after Qt's own globals are gone, crashes the process after all tests have passed.
    void TearDown() override { (void)app_.release(); }

private:
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace

School::School() {
    chuyi = fx.addGrade(QStringLiteral("初一"));
    chusan = fx.addGrade(QStringLiteral("初三"));
    ban1 = fx.addClass(chuyi, QStringLiteral("1班"));
    ban2 = fx.addClass(chuyi, QStringLiteral("2班"));
    ban31 = fx.addClass(chusan, QStringLiteral("1班"));
    fx.setItems(
        {{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}, {QStringLiteral("数学"), 2, 3}});
    const QString c1 = QStringLiteral("初一");
    zhangsan = fx.addStudent(QStringLiteral("张三"), c1, {QStringLiteral("男"), 855, 900}, ban1);
    lisi = fx.addStudent(QStringLiteral("李四"), c1, {QStringLiteral("女"), 700, 800}, ban2);
    wangwu = fx.addStudent(QStringLiteral("王五"), c1, {QStringLiteral("男"), 600, QVariant()});
    zhaoliu = fx.addStudent(QStringLiteral("赵六"), c1, {QStringLiteral("女"), 650, 700});
    qianqi = fx.addStudent(QStringLiteral("钱七"), QStringLiteral("初三"), {QStringLiteral("男"), 880, 910},
                           ban31);
    sunba = fx.addStudent(QStringLiteral("孙八"), c1, {QStringLiteral("女"), 500, 500}, ban1, 1);
    fx.store().closeData();
}

Shell::Shell(const QString& programDir) {
    w = std::make_unique<MainWindow>(prompts, programDir);
    DesktopHooks hooks;
    hooks.openUrl = [this](const QString& url) { opened << url; };
    hooks.showInFileManager = [this](const QString& path) { shown << path; };
    w->setDesktopHooks(hooks);
    w->resize(1200, 700);
    w->show();
}

Shell::~Shell() {
    if (w->isVisible()) w->close();
}

}  // namespace qhfb::test
