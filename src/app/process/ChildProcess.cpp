#include "app/process/ChildProcess.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

extern char** environ;

namespace wyndlark {

namespace {

// Through syscall(2): this C library's <sys/pidfd.h> declares its wrappers without C linkage.
int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

int pidfdSendSignal(int pidFd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0u));
}

// Delays this long or longer (or not a number) never fall due: 31 years outlast any child.
constexpr double kNever = 1e9;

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

// Appends everything readable from `fd` to `into`; false at end of file or on an error.
bool drain(int fd, QByteArray& into) {
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        return false;
    }
}

} // namespace

std::expected<std::shared_ptr<ChildProcess>, int>
ChildProcess::launch(const QString& exe, const QStringList& args, int standardInput) {
    auto output = makePipe();
    if (!output) {
        return std::unexpected(output.error());
    }
    auto error = makePipe();
    if (!error) {
        return std::unexpected(error.error());
    }
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isValid()) {
        return std::unexpected(errno);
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
    UniqueFd pidFd(pidfdOpen(pid));
    if (!pidFd.isValid()) {
        const int openError = errno;
        ::kill(pid, SIGKILL);
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) != 0 && errno == EINTR) {
        }
        return std::unexpected(openError);
    }
    return std::shared_ptr<ChildProcess>(new ChildProcess(
        pid, std::move(pidFd), std::move(output->read), std::move(error->read), std::move(wake)));
}

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidFd, UniqueFd output, UniqueFd error,
                           UniqueFd wake)
    : m_pid(pid)
    , m_pidFd(std::move(pidFd))
    , m_output(std::move(output))
    , m_error(std::move(error))
    , m_wake(std::move(wake)) {}

ChildProcess::~ChildProcess() = default;

bool ChildProcess::isRunning() const {
    pollfd fd{m_pidFd.get(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&fd, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A pidfd turns readable when its process has ended; an unanswerable poll counts as running.
    return ready <= 0 || (fd.revents & POLLIN) == 0;
}

int ChildProcess::sendSignal(int signal) const {
    return pidfdSendSignal(m_pidFd.get(), signal) == 0 ? 0 : errno;
}

void ChildProcess::after(double seconds, std::function<void()> action) {
    if (!(seconds < kNever)) {
        return;
    }
    const auto delay = std::chrono::duration<double>(std::max(seconds, 0.0));
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(delay);
    std::function<void()> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (m_collected) {
            // Destroyed outside the lock: it may own the last reference to this object's owner.
            dropped = std::move(action);
        } else {
            m_actions.push_back(Action{due, m_nextOrder++, std::move(action)});
        }
    }
    wake();
}

void ChildProcess::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
}

std::vector<ChildProcess::Action> ChildProcess::takeDue(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    std::vector<Action> due;
    auto firstLater = std::stable_partition(m_actions.begin(), m_actions.end(),
                                            [now](const Action& a) { return a.due <= now; });
    std::move(m_actions.begin(), firstLater, std::back_inserter(due));
    m_actions.erase(m_actions.begin(), firstLater);
    std::sort(due.begin(), due.end(), [](const Action& a, const Action& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    return due;
}

int ChildProcess::nextWaitMs(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (m_actions.empty()) {
        return -1;
    }
    const auto next =
        std::min_element(m_actions.begin(), m_actions.end(), [](const Action& a, const Action& b) {
            return a.due < b.due;
        })->due;
    const double ms = std::chrono::duration<double, std::milli>(next - now).count();
    return static_cast<int>(std::clamp(std::ceil(ms), 0.0, 86400000.0));
}

ChildProcess::Ended ChildProcess::collect() {
    Ended ended;
    bool outputOpen = true;
    bool errorOpen = true;
    bool exited = false;
    while (outputOpen || errorOpen || !exited) {
        std::vector<pollfd> fds;
        fds.push_back({m_wake.get(), POLLIN, 0});
        if (outputOpen) {
            fds.push_back({m_output.get(), POLLIN, 0});
        }
        if (errorOpen) {
            fds.push_back({m_error.get(), POLLIN, 0});
        }
        if (!exited) {
            fds.push_back({m_pidFd.get(), POLLIN, 0});
        }
        const int ready =
            ::poll(fds.data(), static_cast<nfds_t>(fds.size()), nextWaitMs(Clock::now()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (const pollfd& fd : fds) {
            if (fd.revents == 0) {
                continue;
            }
            if (fd.fd == m_wake.get()) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(fd.fd, &count, sizeof count);
            } else if (fd.fd == m_output.get()) {
                outputOpen = drain(fd.fd, ended.standardOutput);
            } else if (fd.fd == m_error.get()) {
                errorOpen = drain(fd.fd, ended.standardError);
            } else if (fd.fd == m_pidFd.get()) {
                exited = true;
            }
        }
        for (Action& action : takeDue(Clock::now())) {
            action.run();
        }
    }

    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(m_pidFd.get()), &info, WEXITED) != 0 &&
           errno == EINTR) {
    }
    ended.bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    ended.status = info.si_status;

    std::vector<Action> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_collected = true;
        dropped.swap(m_actions);
    }
    return ended;
}

} // namespace wyndlark
