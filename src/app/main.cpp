// The executable is both the menu-bar application and a small command-line tool: a mode named by
// the first argument does one job, prints its result lines and exits with its status; anything
// else starts the application.

#include "app/modes/HelperRemoveCommand.h"
#include "app/modes/HelperRestoreCommand.h"
#include "app/modes/ResumeFrozenCommand.h"
#include "app/process/SignalProcessControl.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/SingleCopyLock.h"
#include "app/shell/application/TerminationSignals.h"
#include "app/sleep/SMAppServiceHelperDaemon.h"
#include "app/sleep/XPCHelperTransport.h"
#include "app/state/LogFile.h"
#include "app/state/Paths.h"
#include "app/ui/orb/GlDriver.h"
#include "app/ui/orb/OrbeMotor.h"
#include "app/ui/views/LiveShellViews.h"
#include "platform/ApplicationEvents.h"
#include "runtime/MainThread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

using namespace wyndlark;

namespace {

QStringList argumentsAfterExecutable(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

// Stops one byte past the most the mode accepts, so an endless input costs no more than that.
QByteArray readStandardInput() {
    QByteArray all;
    char buffer[4096];
    while (all.size() <= ResumeFrozenCommand::maxInput) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            all.append(buffer, got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    return all;
}

// The mode cannot outlive `seconds`, whatever it waits for: the alarm's default action ends the
// process, without printing anything.
void endAfter(std::uint32_t seconds) {
    std::signal(SIGALRM, SIG_DFL);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(seconds);
}

[[noreturn]] void finish(const QStringList& lines, std::int32_t status) {
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    }
    std::fflush(stdout);
    // A check of the helper's code may still run on a worker: the process ends after it.
    runtime::WorkerCount::drain(60000);
    std::exit(status);
}

} // namespace

int main(int argc, char** argv) {
    LogFile::installForApplication();
    const QStringList args = argumentsAfterExecutable(argc, argv);

    SignalProcessControl control;
    if (auto output = ResumeFrozenCommand::run(args, readStandardInput, control, endAfter)) {
        finish(output->lines, output->status);
    }

    {
        // The helper modes await the daemon on an event loop, so they need the core application
        // object; the application, when no mode takes the arguments, builds its own.
        int coreArgc = argc;
        QCoreApplication core(coreArgc, argv);
        const XPCHelperTransport transport = XPCHelperTransport::standard();
        if (auto output = HelperRestoreCommand::run(args, transport)) {
            finish({output->line}, output->status);
        }
        const SMAppServiceHelperDaemon daemon;
        if (auto output = HelperRemoveCommand::run(args, transport, daemon)) {
            finish({output->line}, output->status);
        }
    }

    // The orb's shared OpenGL context is asked for before the application object exists.
    ui::OrbeMotor::configureBeforeApplication();
    QApplication app(argc, argv);
    // Held until the process ends; a second copy quits before it shows or changes anything.
    const auto copyLock = QCoro::waitFor(
        SingleCopyLock::claim(Paths::fromEnvironment(QProcessEnvironment::systemEnvironment())));
    if (!copyLock) {
        return 0;
    }
    // The application lives in the menu bar: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::LiveShellViews views;
    AppDelegate delegate(views, [](int status) { QCoreApplication::exit(status); });
    // Every request to terminate goes through the quit handshake: the updater's, and SIGTERM and
    // SIGINT.
    platform::ApplicationEvents::shared().setTerminationHandler(
        [&delegate] { delegate.requestTermination(); });
    const TerminationSignals termination([&delegate] { delegate.requestTermination(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             delegate.applicationDidBecomeActive();
                         }
                     });
    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    // A quit during the launch: its tasks finish (each has a time-out of its own) before the
    // objects they use go.
    QElapsedTimer waited;
    waited.start();
    const auto settle = [&delegate, &waited] {
        while (!delegate.launchTasksDone() && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        }
    };
    settle();
    platform::ApplicationEvents::shared().setTerminationHandler({});
    runtime::WorkerCount::drain(60000);
    // Draining runs what was still queued, such as the setup assistant's refresh on an
    // activation: that, too, finishes before the objects it uses go.
    settle();
    runtime::WorkerCount::drain(60000);
    ui::keepGlDriverLoaded();
    return status;
}
