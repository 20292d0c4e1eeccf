#include "app/process/ChildProcess.h"

#include "runtime/MainThread.h"
#include "runtime/posix/ProcessDescriptor.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace wyndlark {

namespace {

// A pipe whose read end stays with us. Both ends are close-on-exec; the spawn gives the write
// end to the child as a standard descriptor, which is the only copy that survives its exec.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

std::expected<Pipe, int> makePipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
    // Non-blocking on our end only: O_NONBLOCK belongs to the open file, and the child's end
    // must block as a terminal or file would.
    const int flags = ::fcntl(pipe.read.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.read.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return std::unexpected(errno);
    }
    return pipe;
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

// Appends what one read of `fd` gives to `into`; false at end of file or on an error. One read
// per wake-up: a child that writes without pause must not keep the event loop, and with it the
// deadline that stops the child, from everything else.
bool readSome(int fd, QByteArray& into) {
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), n);
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

std::expected<std::unique_ptr<ChildProcess>, int>
ChildProcess::launch(const QString& exe, const QStringList& args, int standardInput) {
    runtime::assertMainThread();
    auto output = makePipe();
    if (!output) {
        return std::unexpected(output.error());
    }
    auto error = makePipe();
    if (!error) {
        return std::unexpected(error.error());
    }
    SpawnSetup setup;
    if (standardInput >= 0) {
        ::posix_spawn_file_actions_adddup2(&setup.actions, standardInput, STDIN_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    ::posix_spawn_file_actions_adddup2(&setup.actions, output->write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, error->write.get(), STDERR_FILENO);

    // The child starts with every signal unblocked and at its default action, whatever this
    // process (or the thread that spawns) has set up for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(exe);
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<std::size_t>(args.size()) + 1);
    encoded.push_back(path);
    for (const QString& arg : args) {
        encoded.push_back(arg.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& arg : encoded) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // posix_spawn, not posix_spawnp: the path is taken as given, never looked up in PATH, and an
    // exec failure comes back as the result instead of a child that exits 127.
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes,
                                      argv.data(), environ);
    if (spawned != 0) {
        return std::unexpected(spawned);
    }
    output->write.reset();
    error->write.reset();

    // Nothing else reaps our children, so the pid cannot have been reused yet.
    UniqueFd pidFd(runtime::posix::openProcessDescriptor(pid));
    if (!pidFd.isValid()) {
        const int openError = errno;
        ::kill(pid, SIGKILL);
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) != 0 && errno == EINTR) {
        }
        return std::unexpected(openError);
    }
    return std::unique_ptr<ChildProcess>(
        new ChildProcess(pid, std::move(pidFd), std::move(output->read), std::move(error->read)));
}

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidFd, UniqueFd output, UniqueFd error)
    : m_pid(pid)
    , m_pidFd(std::move(pidFd))
    , m_output(std::move(output))
    , m_error(std::move(error)) {}

ChildProcess::~ChildProcess() {
    runtime::assertMainThread();
}

bool ChildProcess::isRunning() const {
    if (m_reaped) {
        return false;
    }
    pollfd fd{m_pidFd.get(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&fd, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A pidfd turns readable when its process has ended; an unanswerable poll counts as running.
    return ready <= 0 || (fd.revents & POLLIN) == 0;
}

int ChildProcess::sendSignal(int signal) const {
    if (m_reaped) {
        return ESRCH;
    }
    return runtime::posix::signalThroughDescriptor(m_pidFd.get(), signal) == 0 ? 0 : errno;
}

std::unique_ptr<QSocketNotifier> ChildProcess::watchRead(int fd, std::function<void()> onReady) {
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [onReady = std::move(onReady)] { onReady(); });
    return notifier;
}

void ChildProcess::watch(std::function<void(Ended)> ended) {
    runtime::assertMainThread();
    m_onEnded = std::move(ended);
    m_outputWatch = watchRead(
        m_output.get(), [this] { readOutput(m_output, m_outputWatch, m_ended.standardOutput); });
    m_errorWatch = watchRead(m_error.get(),
                             [this] { readOutput(m_error, m_errorWatch, m_ended.standardError); });
    m_exitWatch = watchRead(m_pidFd.get(), [this] { exited(); });
}

void ChildProcess::readOutput(const UniqueFd& pipe, std::unique_ptr<QSocketNotifier>& watch,
                              QByteArray& into) {
    if (!watch->isEnabled()) {
        return;
    }
    if (!readSome(pipe.get(), into)) {
        // At its end, a pipe stays readable: the watch would fire for ever.
        watch->setEnabled(false);
        finishIfDone();
    }
}

void ChildProcess::exited() {
    // A pidfd stays readable once its process has ended.
    m_exitWatch->setEnabled(false);
    m_exited = true;
    finishIfDone();
}

void ChildProcess::finishIfDone() {
    if (!m_exited || m_outputWatch->isEnabled() || m_errorWatch->isEnabled() || !m_onEnded) {
        return;
    }
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(m_pidFd.get()), &info, WEXITED) != 0 &&
           errno == EINTR) {
    }
    m_reaped = true;
    m_ended.bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    m_ended.status = info.si_status;
    // Posted: the watch that got here is still delivering its event, and its owner may go as
    // soon as it hears of the end.
    runtime::postToMainThread(
        [ended = std::move(m_onEnded), result = std::move(m_ended)]() { ended(result); });
    m_onEnded = nullptr;
}

} // namespace wyndlark
