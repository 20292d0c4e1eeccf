/*
 * Simulates Docker Desktop on the machine. Starting and quitting go through the workspace's launch
 * machinery, with the engine command as the application's command. The container list lives in a
 * JSON document in the docker sim state: run and stop edit it, and containers reads it.
 * serveEngine is the engine process itself; it listens on a Unix socket and, on each connection,
 * rereads that document and sends the list, so container changes reach the next client without a
 * restart. replaceSocket and describe let a test disturb and inspect the socket path.
 */
#include "platform/machine/DockerDesktop.h"

#include "platform/KernelProcess.h"
#include "platform/SimState.h"
#include "platform/Workspace.h"
#include "platform/machine/WorkspaceApps.h"
#include "runtime/posix/HomeFolder.h"
#include "runtime/posix/UniqueFd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

// Key of the JSON array of container ids inside the docker document.
const QString kContainers = QStringLiteral("containers");

// Each call builds a fresh SimState for the docker concern under `root`; nothing is kept between
// calls.
SimState dockerState(const QString& root) {
    return SimState(QString::fromLatin1(DockerDesktop::kConcern), root);
}

enum class ItemKind { none, socket, regular, symlink, other };

// Uses lstat, so a symbolic link is reported as a link rather than as what it points to; any lstat
// failure, a missing path included, counts as none, and directories, fifos and devices fall into
// other.
ItemKind itemAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return ItemKind::none;
    }
    if (S_ISSOCK(info.st_mode)) {
        return ItemKind::socket;
    }
    if (S_ISLNK(info.st_mode)) {
        return ItemKind::symlink;
    }
    return S_ISREG(info.st_mode) ? ItemKind::regular : ItemKind::other;
}

// Gives the first workspace entry with kBundleId, an empty optional when none runs, or the
// workspace's read error; the entry is moved out because the list is dropped afterwards.
std::expected<std::optional<RunningApplication>, QString> runningDesktop(const QString& root) {
    auto running = Workspace::stillRunning(root);
    if (!running) {
        return std::unexpected(running.error());
    }
    for (auto& application : *running) {
        if (application.bundleIdentifier == QLatin1String(DockerDesktop::kBundleId)) {
            return std::optional<RunningApplication>(std::move(application));
        }
    }
    return std::optional<RunningApplication>();
}

// Polls `done` every 20 ms until it holds; once the budget has passed it checks one last time, so
// a condition that turned true during the final sleep still counts. With 5000 ms that is about 250
// polls.
template <typename Done>
bool waitFor(Done done, int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > milliseconds) {
            return done();
        }
        QThread::msleep(20);
    }
    return true;
}

// Read-modify-write of the container list inside one SimState update; entries that are not strings
// come back as empty strings through toString.
std::expected<void, QString> editContainers(const QString& root,
                                            const std::function<void(QStringList&)>& edit) {
    return dockerState(root).update(
        QString::fromLatin1(DockerDesktop::kDocument), [&](QJsonObject& document) {
            QStringList ids;
            for (const QJsonValue id : document.value(kContainers).toArray()) {
                ids << id.toString();
            }
            edit(ids);
            document.insert(kContainers, QJsonArray::fromStringList(ids));
            return true;
        });
}

// Written only by the signal handler and read by the engine loop between polls, hence volatile
// sig_atomic_t.
volatile std::sig_atomic_t g_stopEngine = 0;

void onEngineStop(int) {
    g_stopEngine = 1;
}

// Answers one client: its request line, then the running containers, one id per line.
void answer(int client, const QString& root) {
    pollfd ready{client, POLLIN, 0};
    // The request's bytes are never looked at: only the fact that something arrived.
    char request[256];
    // A client that says nothing within a second gets no answer; the engine goes on.
    if (::poll(&ready, 1, 1000) <= 0 || ::read(client, request, sizeof request) <= 0) {
        return;
    }
    // An engine that cannot read its containers says so, as the real one answers with an error.
    QByteArray reply;
    // The list is reread for every client, so a run or stop done while the engine serves shows up
    // on the next connection.
    if (const auto ids = DockerDesktop::containers(root); !ids) {
        reply = DockerDesktop::kErrorReply + ids.error().toUtf8() + '\n';
    } else {
        for (const QString& id : *ids) {
            reply += id.toUtf8() + '\n';
        }
    }
    // send may write only part of the reply, so the loop resumes at `sent`; MSG_NOSIGNAL makes a
    // client that hung up give an error here instead of a SIGPIPE that would end the engine.
    for (qsizetype sent = 0; sent < reply.size();) {
        const ssize_t n = ::send(client, reply.constData() + sent,
                                 static_cast<size_t>(reply.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += n;
    }
}

} // namespace

QString DockerDesktop::defaultSocketPath() {
    return runtime::posix::joinPath(runtime::posix::homeFolder(),
                                    QStringLiteral(".docker/run/docker.sock"));
}

std::expected<qint32, QString> DockerDesktop::start(const QString& root, const QStringList& engine,
                                                    const QString& socketPath) {
    const auto running = runningDesktop(root);
    if (!running) {
        return std::unexpected(running.error());
    }
    // A running instance's pid is returned as is: nothing is launched and the socket is not waited
    // for.
    if (*running) {
        return (*running)->pid;
    }
    WorkspaceApps::Installed desktop;
    desktop.name = QStringLiteral("Docker");
    desktop.command = engine;
    const auto pid = WorkspaceApps::launchCommand(root, QString::fromLatin1(kBundleId), desktop);
    if (!pid) {
        return pid;
    }
    // Only a real socket ends the wait; a regular file or link left by replaceSocket keeps it
    // going until the 5000 ms pass, and start then fails.
    if (!waitFor([&] { return itemAt(socketPath) == ItemKind::socket; }, 5000)) {
        return std::unexpected(QStringLiteral("Docker Desktop did not bind ") + socketPath);
    }
    return pid;
}

std::expected<void, QString> DockerDesktop::quit(const QString& root) {
    const auto running = runningDesktop(root);
    if (!running) {
        return std::unexpected(running.error());
    }
    const auto& desktop = *running;
    // Nothing running counts as already quit.
    if (!desktop) {
        return {};
    }
    if (const auto asked = WorkspaceApps::quit(root, QString::fromLatin1(kBundleId)); !asked) {
        return std::unexpected(asked.error());
    }
    // A paused Docker Desktop quits only once it is resumed; the caller need not wait for that.
    waitFor([&] { return !desktop->isStillRunning(); }, 3000);
    return {};
}

std::expected<void, QString> DockerDesktop::run(const QString& root, const QString& id) {
    // Static, so compiled once. "0123456789ab" passes; upper-case digits or thirteen characters
    // fail.
    static const QRegularExpression containerId(QStringLiteral("^[0-9a-f]{12}$"));
    if (!containerId.match(id).hasMatch()) {
        return std::unexpected(QStringLiteral("a container id is twelve lower-case hexadecimal "
                                              "digits"));
    }
    return editContainers(root, [&](QStringList& ids) {
        // An id already listed is not added again, so run never makes duplicates.
        if (!ids.contains(id)) {
            ids << id;
        }
    });
}

std::expected<void, QString> DockerDesktop::stop(const QString& root, const QString& id) {
    // Removes every copy of `id`, succeeds when it is absent, and does not check the id's form.
    return editContainers(root, [&](QStringList& ids) { ids.removeAll(id); });
}

std::expected<QStringList, QString> DockerDesktop::containers(const QString& root) {
    const auto document = dockerState(root).read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    QStringList ids;
    // A missing document reads as an empty object, hence no containers rather than an error.
    for (const QJsonValue id : document->value_or(QJsonObject()).value(kContainers).toArray()) {
        ids << id.toString();
    }
    return ids;
}

std::expected<void, QString> DockerDesktop::replaceSocket(const QString& socketPath,
                                                          const QString& kind) {
    const QByteArray path = QFile::encodeName(socketPath);
    if (!QDir().mkpath(QFileInfo(socketPath).absolutePath())) {
        return std::unexpected(QStringLiteral("could not create the folder of ") + socketPath);
    }
    // For "/x/docker.sock" the engine's socket is moved to "/x/docker.sock.engine".
    const QString aside = socketPath + QStringLiteral(".engine");
    if (kind == u"symlink") {
        // The engine's socket stays reachable through the link, as a redirection would leave it.
        if (itemAt(socketPath) == ItemKind::socket &&
            ::rename(path.constData(), QFile::encodeName(aside).constData()) != 0) {
            return std::unexpected(QStringLiteral("could not move ") + socketPath);
        }
        ::unlink(path.constData());
        // The link always targets the aside path, even when no socket was moved, in which case it
        // points at a path that may not exist.
        if (::symlink(QFile::encodeName(aside).constData(), path.constData()) != 0) {
            return std::unexpected(QStringLiteral("could not link ") + socketPath);
        }
        return {};
    }
    if (kind == u"regular") {
        ::unlink(path.constData());
        QFile file(socketPath);
        // Opening for writing creates an empty file; it is closed when `file` leaves scope.
        if (!file.open(QIODevice::WriteOnly)) {
            return std::unexpected(QStringLiteral("could not write ") + socketPath);
        }
        return {};
    }
    if (kind == u"remove") {
        // A path that is already gone counts as removed.
        if (::unlink(path.constData()) != 0 && errno != ENOENT) {
            return std::unexpected(QStringLiteral("could not remove ") + socketPath);
        }
        return {};
    }
    return std::unexpected(QStringLiteral("unknown kind ") + kind);
}

int DockerDesktop::serveEngine(const QString& root, const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, which the zeroed `address` supplies after
    // memcpy; a path that long makes the engine exit with status 1.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return 1;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    QDir().mkpath(QFileInfo(socketPath).absolutePath());
    // Whatever a crashed engine or a test left at the path goes, as the real application does.
    if (itemAt(socketPath) != ItemKind::none && itemAt(socketPath) != ItemKind::other) {
        ::unlink(path.constData());
    }
    const UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.isValid() ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 16) != 0) {
        return 1;
    }
    // The inode and device of the socket just bound, compared at exit to tell whether the path
    // still holds this socket.
    struct stat bound {};
    ::lstat(path.constData(), &bound);

    // A helper process under the engine, so that Docker Desktop is a tree as it is on the system.
    const pid_t parent = ::getpid();
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(0);
        }
        // The helper only exists to be a child; it sleeps until killed.
        for (;;) {
            ::pause();
        }
    }

    // sa_flags stays zero, so a signal interrupts poll; poll then returns -1, the loop continues,
    // and it sees the flag.
    struct sigaction action {};
    action.sa_handler = onEngineStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    while (!g_stopEngine) {
        pollfd ready{listener.get(), POLLIN, 0};
        // The 200 ms timeout bounds how long after SIGTERM or SIGINT the loop notices the flag.
        if (::poll(&ready, 1, 200) <= 0) {
            continue;
        }
        // Clients are served one at a time; a silent client holds the loop for up to one second in
        // answer.
        const UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.isValid()) {
            answer(client.get(), root);
        }
    }
    // Only its own socket: a test may have put something else there since.
    struct stat now {};
    if (::lstat(path.constData(), &now) == 0 && now.st_ino == bound.st_ino &&
        now.st_dev == bound.st_dev) {
        ::unlink(path.constData());
    }
    // A failed fork gives -1, and then there is no helper to kill.
    if (helper > 0) {
        ::kill(helper, SIGKILL);
    }
    return 0;
}

std::expected<QStringList, QString> DockerDesktop::describe(const QString& root,
                                                            const QString& socketPath) {
    const auto running = runningDesktop(root);
    if (!running) {
        return std::unexpected(running.error());
    }
    QString desktop = QStringLiteral("docker desktop not running");
    if (*running) {
        const auto row = KernelProcess::read((*running)->pid);
        // 'T' is the kernel's stopped state, as after SIGSTOP; when the process row cannot be read
        // the application is described as running.
        desktop = row && row->state == 'T' ? QStringLiteral("docker desktop paused")
                                           : QStringLiteral("docker desktop running");
    }
    const auto ids = containers(root);
    if (!ids) {
        return std::unexpected(ids.error());
    }
    QString socket;
    // Each ItemKind has its own word, so describe tells a replaced socket from the engine's own.
    switch (itemAt(socketPath)) {
    case ItemKind::none:
        socket = QStringLiteral("none");
        break;
    case ItemKind::socket:
        socket = QStringLiteral("socket");
        break;
    case ItemKind::regular:
        socket = QStringLiteral("regular file");
        break;
    case ItemKind::symlink:
        socket = QStringLiteral("symbolic link");
        break;
    case ItemKind::other:
        socket = QStringLiteral("other");
        break;
    }
    return QStringList{desktop,
                       QStringLiteral("docker containers ") +
                           (ids->isEmpty() ? QStringLiteral("none") : ids->join(u' ')),
                       QStringLiteral("docker socket ") + socketPath + u' ' + socket};
}

} // namespace wyndlark::platform
