#pragma once

#include <QString>
#include <memory>

#include "common/ScriptedPrompts.h"
#include "shell/main/MainWindow.h"
#include "support/TaskFixture.h"

namespace qhfb::test {

// A small school: 初一 (1班, 2班) and 初三 (1班); items 性别, 语文 (score), 数学 (score).
// 张三 初一/1班 语文 85.5; 李四 初一/2班; 王五 and 赵六 初一 not divided; 钱七 初三/1班;
// 孙八 初一/1班 deleted. The file is closed, ready for a main window to open.
struct School {
    TaskFixture fx;
    int chuyi = 0, chusan = 0;
    int ban1 = 0, ban2 = 0, ban31 = 0;
    int zhangsan = 0, lisi = 0, wangwu = 0, zhaoliu = 0, qianqi = 0, sunba = 0;
    School();
};

// A main window over a scratch program folder, with scripted prompts and recorded desktop calls.
struct Shell {
    ScriptedPrompts prompts;
    QStringList opened;  // urls given to the browser
    QStringList shown;   // paths shown in the file manager
    std::unique_ptr<MainWindow> w;
    explicit Shell(const QString& programDir);
    ~Shell();
};

}  // namespace qhfb::test
