// The update installer: what the update framework's install block starts, detached, as
//   update-installer --bundle APP --update STAGED --pid PID
// One installer works at a time (a lock in the feed's folder; the next one waits). It waits for
// the application PID to exit, copies the checked update beside the application, exchanges the
// two in one step (renameat2 with RENAME_EXCHANGE), so that the application's path holds one whole
// bundle at every moment, removes the old bundle, relaunches the application with the
// environment it was given, and records the install in <root>/sim/updates/installs.jsonl. The copy
// is checked before the exchange as the updater checked what it staged (a valid seal, the
// application's identifier and team): the staged update may have changed since. Once it holds the
// lock it removes what killed installers left (UpdateLeftovers).
// It refuses an application outside WYNDLARK_HOME, the user's Applications folder and the
// platform root, or one that is not signed (InstallTarget, which the update framework asks too
// before the application quits), and never follows or swaps in a link at the application's path
// or as the update. The application quit for the install: whenever the installer refuses or
// fails, it still waits for it to exit and relaunches the bundle in place, the one that ran, and
// its record says why and names the relaunched process by pid and start (boot and start ticks),
// so that no later process with the same pid reads it as its own.
// The wait for the application is bounded (the setting "exitWait", in seconds): an application
// that refused to quit is not relaunched when it quits later, and the install it refused leaves
// no installer behind. The bound is shorter than the application's install watchdog, so the
// installer of a refused quit has gone before the application starts the next one.
// A test can make it die at a step: the fault key "killAt" names the step ("locked", "exited",
// "copied", "swapped", "removed", "relaunched").

#include "platform/BundleInfo.h"
#include "platform/CodeSigningStatus.h"
#include "platform/InstallTarget.h"
#include "platform/KernelProcess.h"
#include "platform/StaticCode.h"
#include "platform/UpdateFeed.h"
#include "platform/UpdateLeftovers.h"
#include "platform/commands/StandIn.h"
#include "runtime/BootClock.h"
#include "runtime/posix/ProcessDescriptor.h"
#include "runtime/posix/RemoveTree.h"
#include "runtime/posix/ReplaceFile.h"
#include "runtime/posix/UniqueFd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

using wyndlark::UniqueFd;
using wyndlark::platform::BundleInfo;
using wyndlark::platform::CodeSigningStatus;
using wyndlark::platform::InstallTarget;
using wyndlark::platform::KernelProcess;
using wyndlark::platform::StandIn;
using wyndlark::platform::StaticCode;
using wyndlark::platform::UpdateFeed;
using wyndlark::platform::UpdateLeftovers;

namespace {

int usage() {
    StandIn::err(
        QStringLiteral("usage: update-installer --bundle APP --update STAGED --pid PID\n"));
    return 64;
}

// How long the installer waits for the application to quit, unless its setting says otherwise.
constexpr std::chrono::seconds kExitWait{45};

// Removes a folder and what it holds, names that are not UTF-8 included; a link in its place goes,
// never what it points to.
void removeTree(const QString& path) {
    wyndlark::runtime::posix::removeTree(path);
}

// Why the copy at `incoming` may not replace `bundle`, if it may not.
std::optional<QString> refusal(const QString& incoming, const QString& bundle) {
    // Swapped in, a link would make the application's path lead wherever it names.
    if (const QFileInfo copy(incoming); copy.isSymLink() || !copy.isDir()) {
        return QStringLiteral("the update is not a folder");
    }
    const auto code = StaticCode::create(incoming);
    const std::int32_t status = code ? code->checkValidity().status : code.error();
    if (status != CodeSigningStatus::ok) {
        return QStringLiteral("the update's code signature is not valid (") +
               CodeSigningStatus::message(status).value_or(QStringLiteral("OSStatus ") +
                                                           QString::number(status)) +
               u')';
    }
    const auto update = code->signature();
    const auto application = InstallTarget::signature(bundle);
    if (!application) {
        return application.error();
    }
    if (!update) {
        return QStringLiteral("the update is not signed");
    }
    if (update->identifier != application->identifier ||
        update->teamIdentifier != application->teamIdentifier) {
        return QStringLiteral("the update is signed as ") + update->identifier +
               QStringLiteral(" of team ") + update->teamIdentifier +
               QStringLiteral(", not as the application");
    }
    return std::nullopt;
}

class Installer {
public:
    Installer(const StandIn& command, QJsonObject rule)
        : m_feed(command.root())
        , m_root(command.root())
        , m_killAt(rule.value(QStringLiteral("killAt")).toString())
        , m_exitWait(rule.value(QStringLiteral("exitWait"))
                         .toDouble(std::chrono::duration<double>(kExitWait).count())) {}

    int run(const QString& bundleArgument, const QString& update, pid_t pid) {
        // The application's path itself is never followed: a link there is no bundle to replace.
        const auto resolved = InstallTarget::resolve(bundleArgument);
        if (!resolved) {
            // Nothing there can be relaunched.
            return giveBack(QString(), pid, QStringLiteral("refused: ") + resolved.error());
        }
        const QString bundle = *resolved;
        m_bundle = bundle;
        if (const auto refused = InstallTarget::placeRefusal(bundle, m_root)) {
            return giveBack(bundle, pid, QStringLiteral("refused: ") + *refused);
        }
        if (const auto application = InstallTarget::signature(bundle); !application) {
            return giveBack(bundle, pid, QStringLiteral("refused: ") + application.error());
        }
        const auto to = BundleInfo::read(update);
        if (!to || QFileInfo(update).isSymLink()) {
            return giveBack(bundle, pid,
                            QStringLiteral("failed: ") + update +
                                QStringLiteral(" is not an application bundle"));
        }
        m_to = *to;

        const UniqueFd lock = takeLock();
        if (!lock.isValid()) {
            return giveBack(bundle, pid,
                            QStringLiteral("failed: the installer lock could not be taken"));
        }
        step("locked");
        // No other installer works now, and one that was killed mid-way left its copies.
        UpdateLeftovers::sweep(bundle, m_feed.folder() + QStringLiteral("/staged"),
                               QCoreApplication::applicationFilePath());
        if (!waitForExit(pid)) {
            return finish(QStringLiteral("failed: the application did not quit"));
        }
        step("exited");
        // Read only now: an installer that ran before this one may have replaced the bundle.
        if (const auto from = BundleInfo::read(bundle)) {
            m_from = *from;
        }

        const QFileInfo target(bundle);
        const QString incoming = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                 QStringLiteral(".incoming-") +
                                 QString::number(QCoreApplication::applicationPid());
        removeTree(incoming);
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), update, incoming}) !=
            0) {
            removeTree(incoming);
            return giveBack(bundle, pid,
                            QStringLiteral("failed: the update could not be copied beside ") +
                                bundle);
        }
        step("copied");
        if (const auto refused = refusal(incoming, bundle)) {
            removeTree(incoming);
            removeStaged(update);
            return giveBack(bundle, pid, QStringLiteral("refused: ") + *refused);
        }
        if (::renameat2(AT_FDCWD, QFile::encodeName(incoming).constData(), AT_FDCWD,
                        QFile::encodeName(bundle).constData(), RENAME_EXCHANGE) != 0) {
            removeTree(incoming);
            return giveBack(bundle, pid,
                            QStringLiteral("failed: the bundles could not be exchanged"));
        }
        step("swapped");
        // The old bundle now lies at the incoming name.
        removeTree(incoming);
        removeStaged(update);
        step("removed");

        const qint64 relaunched = relaunch(bundle, m_to);
        if (relaunched == 0) {
            return finish(QStringLiteral("installed; the relaunch failed"));
        }
        step("relaunched");
        return finish(QStringLiteral("installed"), relaunched);
    }

private:
    // Nothing was installed, but the application quit for it: once it has exited, the bundle in
    // place runs again, with the reason on record.
    int giveBack(const QString& bundle, pid_t pid, const QString& outcome) {
        if (!waitForExit(pid)) {
            // It runs still: a second copy would start beside it.
            return finish(outcome + QStringLiteral("; the application did not quit"));
        }
        const auto from = bundle.isEmpty() ? std::nullopt : BundleInfo::read(bundle);
        if (from) {
            m_from = *from;
        }
        const qint64 relaunched = from ? relaunch(bundle, *from) : 0;
        if (relaunched == 0) {
            return finish(outcome + QStringLiteral("; the relaunch failed"));
        }
        return finish(outcome, relaunched);
    }

    // Starts the bundle's executable with the environment the installer was given; its pid, or 0.
    static qint64 relaunch(const QString& bundle,
                           const wyndlark::platform::PropertyListValue::Dictionary& info) {
        const QString name = BundleInfo::string(info, QStringLiteral("CFBundleExecutable"));
        qint64 pid = 0;
        // A plain name inside the bundle: a path there could start anything.
        if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u".." ||
            !QProcess::startDetached(bundle + QStringLiteral("/Contents/MacOS/") + name, {},
                                     QString(), &pid)) {
            return 0;
        }
        return pid;
    }

    void step(const char* name) const {
        if (m_killAt == QLatin1StringView(name)) {
            ::raise(SIGKILL);
        }
    }

    // The staged update, with its staging folder when it lies in the feed's.
    void removeStaged(const QString& update) const {
        const QFileInfo staged(update);
        const QString folder = staged.absolutePath();
        if (QFileInfo(folder).absolutePath() == m_feed.folder() + QStringLiteral("/staged")) {
            removeTree(folder);
        } else {
            removeTree(update);
        }
    }

    UniqueFd takeLock() const {
        QDir().mkpath(m_feed.folder());
        UniqueFd fd(::open(
            QFile::encodeName(m_feed.folder() + QStringLiteral("/installer.lock")).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.isValid()) {
            return fd;
        }
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                return UniqueFd();
            }
        }
        return fd;
    }

    // Whether the application exited within the bound. A process descriptor cannot come to name
    // a later process, as the pid could.
    [[nodiscard]] bool waitForExit(pid_t pid) const {
        const UniqueFd process(wyndlark::runtime::posix::openProcessDescriptor(pid));
        if (!process.isValid()) {
            return true;
        }
        using Clock = wyndlark::runtime::BootClock;
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(m_exitWait);
        pollfd watch{process.get(), POLLIN, 0};
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            const int ready =
                ::poll(&watch, 1, static_cast<int>(std::max<qint64>(left.count(), 0)));
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                // The descriptor cannot be watched: no wait would end.
                return false;
            }
            if (ready == 0 && left.count() <= 0) {
                return false;
            }
        }
    }

    int finish(const QString& outcome, qint64 pid = 0) const {
        QJsonObject line{
            {QStringLiteral("fromVersion"),
             BundleInfo::string(m_from, QStringLiteral("CFBundleShortVersionString"))},
            {QStringLiteral("fromBuild"),
             BundleInfo::string(m_from, QStringLiteral("CFBundleVersion"))},
            {QStringLiteral("toVersion"),
             BundleInfo::string(m_to, QStringLiteral("CFBundleShortVersionString"))},
            {QStringLiteral("toBuild"),
             BundleInfo::string(m_to, QStringLiteral("CFBundleVersion"))},
            {QStringLiteral("outcome"), outcome},
        };
        if (!m_bundle.isEmpty()) {
            line.insert(QStringLiteral("bundle"), m_bundle);
        }
        if (pid > 0) {
            line.insert(QStringLiteral("pid"), pid);
            // The start names the process for good; a process already gone is named by none.
            if (const auto started = KernelProcess::read(static_cast<qint32>(pid))) {
                line.insert(QStringLiteral("bootId"), KernelProcess::bootId());
                line.insert(QStringLiteral("startTicks"), static_cast<qint64>(started->startTicks));
            }
        }
        QDir().mkpath(m_feed.folder());
        const UniqueFd log(::open(QFile::encodeName(m_feed.installLog()).constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (log.isValid()) {
            (void)wyndlark::runtime::posix::writeAll(
                log.get(), QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        }
        return outcome.startsWith(QStringLiteral("installed")) ? 0 : 1;
    }

    UpdateFeed m_feed;
    QString m_root;
    QString m_killAt;
    std::chrono::duration<double> m_exitWait;
    // The resolved application, once known.
    QString m_bundle;
    wyndlark::platform::PropertyListValue::Dictionary m_from;
    wyndlark::platform::PropertyListValue::Dictionary m_to;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    const QStringList& args = command.arguments();
    if (args.size() != 6 || args.at(0) != u"--bundle" || args.at(2) != u"--update" ||
        args.at(4) != u"--pid") {
        return usage();
    }
    bool ok = false;
    const pid_t pid = args.at(5).toInt(&ok);
    if (!ok || pid <= 0) {
        return usage();
    }
    return Installer(command, rule).run(args.at(1), args.at(3), pid);
}
