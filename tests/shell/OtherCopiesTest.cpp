#include "app/shell/application/OtherCopies.h"
#include "app/state/Paths.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using Process = OtherCopies::Process;

QProcessEnvironment environmentWith(const QString& name, const QString& value) {
    QProcessEnvironment environment;
    environment.insert(name, value);
    return environment;
}

// A copy on /state, as this one, that started a tick earlier; each case changes one fact.
TEST(OtherCopies, OnlyAnEarlierCopyOfThisUserAndExecutableOnTheSameFolderCounts) {
    const platform::FileIdentity executable{1, 42, 100, 5};
    const Process self{
        200, 1000, 501, 501, executable, {}, environmentWith("WYNDLARK_HOME", "/state"), "/"};
    struct Case {
        const char* name;
        std::function<void(Process&)> change;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"an earlier copy", [](Process&) {}, true},
        {"started later", [](Process& p) { p.startTicks = 1001; }, false},
        {"same tick, lower pid", [](Process& p) { p.startTicks = 1000; }, true},
        {"same tick, higher pid",
         [](Process& p) {
             p.startTicks = 1000;
             p.pid = 300;
         },
         false},
        {"this process itself", [](Process& p) { p.pid = 200; }, false},
        {"another real user", [](Process& p) { p.realUser = 502; }, false},
        {"another effective user", [](Process& p) { p.effectiveUser = 0; }, false},
        {"another executable", [](Process& p) { p.executable->inode = 43; }, false},
        {"the same executable, changed since", [](Process& p) { p.executable->changed = 9; }, true},
        {"no executable (a zombie)", [](Process& p) { p.executable.reset(); }, false},
        {"a command mode",
         [](Process& p) {
             p.arguments = {"--resume-frozen", "30"};
         },
         false},
        {"another command mode",
         [](Process& p) {
             p.arguments = {"--helper-restore", "sleep"};
         },
         false},
        {"an argument that is no mode",
         [](Process& p) {
             p.arguments = {"-platform", "xcb"};
         },
         true},
        {"another folder",
         [](Process& p) { p.environment = environmentWith("WYNDLARK_HOME", "/elsewhere"); }, false},
        {"the folder named relative to its current folder",
         [](Process& p) {
             p.environment = environmentWith("WYNDLARK_HOME", "state/");
             p.currentFolder = "/";
         },
         true},
        {"the standard folder, not this one",
         [](Process& p) { p.environment = environmentWith("HOME", QDir::homePath()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Process other = self;
        other.pid = 150;
        other.startTicks = 999;
        c.change(other);
        EXPECT_EQ(OtherCopies::isEarlierCopy(other, self, "/state"), c.counts);
    }

    // Without WYNDLARK_HOME a copy uses the standard folder under its own home folder.
    Process standard = self;
    standard.environment = environmentWith("HOME", QDir::homePath());
    Process other = standard;
    other.pid = 150;
    EXPECT_TRUE(OtherCopies::isEarlierCopy(other, standard, Paths::standard().appSupport));
    other.environment = environmentWith("HOME", "/nowhere/else");
    EXPECT_FALSE(OtherCopies::isEarlierCopy(other, standard, Paths::standard().appSupport));
}

// A running process is read whole from the table: its user, the file it runs, its arguments, its
// environment and its current folder, which a relative WYNDLARK_HOME is resolved against.
TEST(OtherCopies, ReadsARunningProcessAndResolvesItsFolderAsItDoes) {
    QTemporaryDir folder;
    const QString current = QFileInfo(folder.path()).canonicalFilePath();
    QProcess child;
    child.setProcessEnvironment(environmentWith("WYNDLARK_HOME", "relative/state"));
    child.setWorkingDirectory(current);
    child.start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    const auto pid = static_cast<qint32>(child.processId());

    // The new image's arguments are laid out a little after the start is reported.
    std::optional<Process> read;
    ASSERT_TRUE(testkit::pumpUntil([&] {
        read = OtherCopies::read(pid);
        return read && read->arguments == QStringList{"30"};
    }));
    EXPECT_EQ(read->pid, pid);
    EXPECT_EQ(read->realUser, ::getuid());
    EXPECT_EQ(read->effectiveUser, ::geteuid());
    ASSERT_TRUE(read->executable.has_value());
    const auto sleepFile = platform::FileIdentity::of("/bin/sleep");
    ASSERT_TRUE(sleepFile.has_value());
    EXPECT_EQ(read->executable->device, sleepFile->device);
    EXPECT_EQ(read->executable->inode, sleepFile->inode);
    EXPECT_EQ(read->environment.value("WYNDLARK_HOME"), "relative/state");
    EXPECT_EQ(read->currentFolder, current);

    const auto self = OtherCopies::read(static_cast<qint32>(::getpid()));
    ASSERT_TRUE(self.has_value());
    // A child never starts before its parent, but both may start in one clock tick.
    EXPECT_LE(self->startTicks, read->startTicks);
    // As if this process ran the same file and had started after the child.
    Process later = *self;
    later.executable = read->executable;
    later.startTicks = read->startTicks + 1;
    EXPECT_TRUE(OtherCopies::isEarlierCopy(*read, later, current + "/relative/state"));
    EXPECT_FALSE(OtherCopies::isEarlierCopy(*read, later, current + "/state"));

    child.kill();
    child.waitForFinished();
}

} // namespace
} // namespace wyndlark
