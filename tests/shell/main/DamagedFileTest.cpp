// Opening a damaged task file from the main window: the file open before stays open, the damaged file
// is not changed, and what can still be read is saved into a new file that then opens.
#include <gtest/gtest.h>

#include <QFile>

#include "ShellTestSupport.h"
#include "taskstore/Database.h"
#include "taskstore/TaskFile.h"

namespace qhfb::test {
namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of the school's task file whose first class names a grade that does not exist.
QString damagedCopy(const School& school, const TempDir& dir) {
    const QString path = dir.path(QStringLiteral("bad.qhfb"));
    EXPECT_TRUE(QFile::copy(school.fx.path(), path));
    taskfile::markOpen(path);
    {
        Database db;
        db.open(path, false);
        db.execScript(QStringLiteral("PRAGMA foreign_keys=OFF; update ban set jiid=99 where banid=1"));
    }
    taskfile::markClosed(path);
    return path;
}

TEST(DamagedFile, WhatCanBeReadIsSavedIntoANewFileThatOpens) {
    School school;
    TempDir program;
    Shell s(program.root());
    const QString bad = damagedCopy(school, program);
    const QByteArray before = bytesOf(bad);
    s.prompts.answers.push_back(Prompts::Answer::Yes);
    s.prompts.fileNames.push_back(program.path(QStringLiteral("saved")));
    ASSERT_TRUE(s.w->openTask(bad));
    ASSERT_GE(s.prompts.shown.size(), 2);
    EXPECT_TRUE(s.prompts.shown[0].contains(QStringLiteral("已损坏"))) << s.prompts.shown[0].toStdString();
    EXPECT_TRUE(s.prompts.shown[0].contains(msg::kOfferRecovery));
    EXPECT_TRUE(s.prompts.shown[1].startsWith(QStringLiteral("已把能读出的数据保存到新文件")));
    EXPECT_EQ(s.w->store().currentPath(), program.path(QStringLiteral("saved.qhfb")));
    EXPECT_EQ(bytesOf(bad), before);
}

TEST(DamagedFile, DecliningKeepsTheFileOpenBefore) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    const QString bad = damagedCopy(school, program);
    s.prompts.answers.push_back(Prompts::Answer::No);
    EXPECT_FALSE(s.w->openTask(bad));
    EXPECT_EQ(s.prompts.shown.size(), 1);
    EXPECT_TRUE(s.w->store().isOpen());
    EXPECT_EQ(s.w->store().currentPath(), school.fx.path());
    EXPECT_FALSE(s.w->store().noSave());
}

}  // namespace
}  // namespace qhfb::test
