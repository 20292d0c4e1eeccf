#include "support/desktop/PrivateDesktop.h"
#include "support/EventLoop.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

// The processes that belong to a desktop on `display`: the X server this process started, and
// every process that runs with that display and the desktop's runtime folder in its environment
// (the accessibility bus, its launcher and its registry). The folder tells them from what a
// desktop before it on the same display number left running when its test was killed.
std::vector<qint64> processesOf(const QString& display, const QString& runtime) {
    std::vector<qint64> found;
    const QByteArray variable = "DISPLAY=" + display.toUtf8();
    const QByteArray folder = "XDG_RUNTIME_DIR=" + runtime.toUtf8();
    const QString me = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) {
            continue;
        }
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        const QList<QByteArray> environment =
            environ.open(QIODevice::ReadOnly) ? environ.readAll().split('\0') : QList<QByteArray>();
        const bool hasDisplay = environment.contains(variable) && environment.contains(folder);
        const QStringList words = testkit::commandLineOf(pid);
        const bool ourServer = !words.isEmpty() && words.first().endsWith(QStringLiteral("Xvfb")) &&
                               status.open(QIODevice::ReadOnly) &&
                               status.readAll().contains("\nPPid:\t" + me.toUtf8() + "\n");
        if ((hasDisplay || ourServer) && testkit::isAlive(pid)) {
            found.push_back(pid);
        }
    }
    return found;
}

// A desktop runs its X server, session bus and accessibility bus while it lives, shows a screen
// of the size asked for, and leaves no process behind.
TEST(PrivateDesktopTest, RunsWhileItLivesAndLeavesNothingBehind) {
    QString display;
    QString runtime;
    std::vector<qint64> running;
    {
        testkit::PrivateDesktop desktop(QSize(640, 400));
        ASSERT_EQ(desktop.error(), "");
        display = desktop.display().name();
        runtime = desktop.runtimeFolder();
        EXPECT_EQ(desktop.display().grab().size(), QSize(640, 400));
        EXPECT_TRUE(desktop.reader().shown(::getpid()).empty()) << "this process shows nothing";
        // A program on the display finds the accessibility bus through the display first: it must
        // be the bus the screen reader reads, and still be there.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        const auto onDisplay =
            testkit::runProgram("xprop", {"-root", "-notype", "AT_SPI_BUS"}, {}, environment);
        EXPECT_EQ(onDisplay.out.trimmed().toStdString(),
                  ("AT_SPI_BUS = \"" + desktop.busAddress() + "\"").toStdString());
        EXPECT_TRUE(testkit::pumpUntil(
            [&] {
                running = processesOf(display, runtime);
                return running.size() >= 2;
            },
            10s))
            << "the X server and the accessibility bus's launcher; found " << running.size();
    }
    EXPECT_TRUE(testkit::pumpUntil([&] { return processesOf(display, runtime).empty(); }, 10s))
        << "still running: " << [&] {
               QStringList left;
               for (const qint64 pid : processesOf(display, runtime)) {
                   left << QString::number(pid) + " " + testkit::commandLineOf(pid).join(' ');
               }
               return left.join("; ").toStdString();
           }();
}

} // namespace
} // namespace wyndlark
