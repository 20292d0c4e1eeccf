// wyndlark-helper-probe [--as-user UID] [--no-helper-check] [--traced] [--load LIBRARY] REQUEST
//   Sends one request line to the helper daemon of the machine in WYNDLARK_PLATFORM_ROOT and
//   prints the answer line (exit 0), or why there was none (exit 2). --traced runs it under a
//   tracer (a child that ptrace-seizes it); --load maps LIBRARY into it first.
// wyndlark-helper-probe --running
//   Waits for a line on standard input, then prints this process's running-code requirement or
//   the error reading it.
// wyndlark-helper-probe --hold
//   Keeps its descriptors (those inherited through an exec included) until standard input ends.
// wyndlark-helper-probe --write-then-exec REQUEST PROGRAM
//   Connects, writes REQUEST at once, and execs PROGRAM --hold, which inherits the connection.
// wyndlark-helper-probe --child-writes REQUEST PROGRAM
//   Connects and forks; the parent execs PROGRAM --hold, which inherits the connection, while the
//   child waits for the ready line (at most 3 s), writes REQUEST and prints "reply: <line>" or
//   "no reply".
// wyndlark-helper-probe --half-close REQUEST
//   Connects, waits for the ready line, writes REQUEST, shuts its writing side and prints the
//   answer line (exit 0) or "no reply" (exit 2).
// wyndlark-helper-probe --flood COUNT
//   Opens COUNT connections, prints "ready R closed C silent S" once each has been told it is
//   ready, been closed, or said nothing for 5 s, then holds them until standard input ends.
// wyndlark-helper-probe --churn COUNT
//   Keeps COUNT connections open, opening another as soon as the daemon closes one and holding
//   those it told it is ready; prints "flooding" once the first COUNT are open, and goes on until
//   standard input ends.
// wyndlark-helper-probe --pings COUNT
//   Pings the daemon COUNT times, one connection after the other, and prints "served S of COUNT,
//   slowest T ms" (T over the pings that were answered).
// wyndlark-helper-probe --exec-after-ready PROGRAM ARGUMENT...
//   Connects, waits for the ready line, prints "ready", waits for a line on standard input, and
//   execs PROGRAM ARGUMENT..., which inherits the connection as descriptor 3.
// wyndlark-helper-probe --send-on-3 REQUEST [PROGRAM]
//   Writes REQUEST on descriptor 3. Then prints "reply: <line>" or "no reply"; or, with PROGRAM,
//   prints "written" and execs PROGRAM --answer-on-3.
// wyndlark-helper-probe --answer-on-3
//   Prints the line that arrives on descriptor 3, as --send-on-3 does.
// Options come before any mode: --as-user UID runs it as that user (and group), --traced and
// --load as above, and --no-helper-check sends requests without checking the daemon's code.

#include "helperkit/CodeRequirement.h"
#include "helperkit/HelperChannel.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "platform/xpc/UnixSocketPath.h"
#include "platform/xpc/XpcService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace wyndlark;

namespace {

using Clock = std::chrono::steady_clock;

QString socketPath() {
    return HelperWire::socketPath(HelperConstants::machService());
}

QByteArray asLine(const QString& text) {
    QByteArray line = text.toUtf8();
    if (!line.endsWith('\n')) {
        line += '\n';
    }
    return line;
}

int running() {
    std::string line;
    std::getline(std::cin, line);
    const auto code = CodeRequirement::running();
    if (!code) {
        QTextStream(stdout) << "error: " << code.error().description() << "\n";
        return 2;
    }
    QTextStream(stdout) << code->path << "\n" << code->requirement << "\n";
    return 0;
}

int hold() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

int connectOrExit() {
    auto connected = platform::UnixSocketPath::connect(socketPath());
    if (!connected) {
        std::cerr << "could not connect: " << connected.error() << "\n";
        std::exit(3);
    }
    const int fd = connected->release();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads until a line end, the end of the stream, or `limit`; gives what it read.
QByteArray readLine(int fd, std::chrono::milliseconds limit) {
    QByteArray line;
    const auto deadline = Clock::now() + limit;
    while (!line.endsWith('\n')) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char c = 0;
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        line += c;
    }
    return line;
}

// Writes on a connection; one the daemon has closed already fails the write instead of ending
// this process with SIGPIPE.
void writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::send(fd, bytes.constData() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count <= 0) {
            return;
        }
        written += count;
    }
}

// Runs `command` with the connection `fd` as its descriptor 3.
[[noreturn]] void execOn3(int fd, const QStringList& command) {
    if (fd == 3) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        ::dup2(fd, 3);
    }
    std::vector<QByteArray> words;
    for (const QString& word : command) {
        words.push_back(word.toLocal8Bit());
    }
    std::vector<char*> arguments;
    for (QByteArray& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    ::execv(arguments.front(), arguments.data());
    std::_Exit(4);
}

int execAfterReady(const QStringList& command) {
    const int fd = connectOrExit();
    if (readLine(fd, std::chrono::seconds(3)) != platform::XpcService::readyLine()) {
        std::cout << "not ready" << std::endl;
        return 2;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    execOn3(fd, command);
}

int answerOn3() {
    const QByteArray reply = readLine(3, std::chrono::seconds(10));
    std::cout << (reply.isEmpty() ? "no reply" : "reply: " + reply.trimmed().toStdString())
              << std::endl;
    return 0;
}

int sendOn3(const QString& request, const QString& program) {
    writeAll(3, asLine(request));
    if (program.isEmpty()) {
        return answerOn3();
    }
    std::cout << "written" << std::endl;
    execOn3(3, {program, QStringLiteral("--answer-on-3")});
}

[[noreturn]] void execHolding(int fd, const QString& program) {
    ::fcntl(fd, F_SETFD, 0);
    const QByteArray path = program.toLocal8Bit();
    char* const arguments[] = {const_cast<char*>(path.constData()), const_cast<char*>("--hold"),
                               nullptr};
    ::execv(path.constData(), arguments);
    std::_Exit(4);
}

int writeThenExec(const QString& request, const QString& program) {
    const int fd = connectOrExit();
    writeAll(fd, asLine(request));
    execHolding(fd, program);
}

int childWrites(const QString& request, const QString& program) {
    const int fd = connectOrExit();
    const QByteArray line = asLine(request);
    const pid_t child = ::fork();
    if (child < 0) {
        return 5;
    }
    if (child > 0) {
        execHolding(fd, program);
    }
    (void)readLine(fd, std::chrono::seconds(3));
    writeAll(fd, line);
    const QByteArray reply = readLine(fd, std::chrono::seconds(5));
    const std::string text = reply.isEmpty() ? "no reply\n" : "reply: " + reply.toStdString();
    (void)::write(STDOUT_FILENO, text.data(), text.size());
    std::_Exit(0);
}

int halfClose(const QString& request) {
    const int fd = connectOrExit();
    if (readLine(fd, std::chrono::seconds(3)) != platform::XpcService::readyLine()) {
        std::cout << "not ready\n";
        return 2;
    }
    writeAll(fd, asLine(request));
    ::shutdown(fd, SHUT_WR);
    const QByteArray reply = readLine(fd, std::chrono::seconds(10));
    if (reply.isEmpty()) {
        std::cout << "no reply\n";
        return 2;
    }
    std::cout << reply.toStdString();
    return 0;
}

int flood(int count) {
    std::vector<pollfd> connections;
    for (int i = 0; i < count; ++i) {
        connections.push_back(pollfd{connectOrExit(), POLLIN, 0});
    }
    int ready = 0;
    int closed = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (ready + closed < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 ||
            ::poll(connections.data(), connections.size(), static_cast<int>(left.count())) <= 0) {
            break;
        }
        for (auto& connection : connections) {
            if (connection.fd < 0 || connection.revents == 0) {
                continue;
            }
            const QByteArray line = readLine(connection.fd, std::chrono::milliseconds(100));
            line == platform::XpcService::readyLine() ? ++ready : ++closed;
            // Still held open, but no longer watched.
            connection.fd = -connection.fd - 1;
        }
    }
    std::cout << "ready " << ready << " closed " << closed << " silent " << count - ready - closed
              << std::endl;
    return hold();
}

int churn(int count) {
    const QString path = socketPath();
    const auto open = [&path](pollfd& slot) {
        auto connected = platform::UnixSocketPath::connect(path);
        // A slot that could not connect (the daemon's queue is full) is tried again.
        slot = pollfd{connected ? connected->release() : -1, POLLIN, 0};
    };
    std::vector<pollfd> watched(static_cast<std::size_t>(count) + 1);
    watched[0] = pollfd{STDIN_FILENO, POLLIN, 0};
    for (std::size_t i = 1; i < watched.size(); ++i) {
        open(watched[i]);
    }
    std::cout << "flooding" << std::endl;
    for (;;) {
        if (::poll(watched.data(), watched.size(), 10) < 0 && errno != EINTR) {
            return 1;
        }
        char buffer[64];
        if (watched[0].revents != 0 && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            return 0;
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            pollfd& slot = watched[i];
            if (slot.fd < 0) {
                open(slot);
                continue;
            }
            if (slot.revents == 0) {
                continue;
            }
            // The ready line is read and the connection kept; a closed one is opened again.
            const ssize_t count = ::read(slot.fd, buffer, sizeof buffer);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(slot.fd);
                open(slot);
            }
        }
    }
}

int pings(int count, const QString& requirement) {
    const QByteArray ping = HelperWire::encode({HelperWire::pingSelector(), false, 0});
    int served = 0;
    qint64 slowest = 0;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        for (int i = 0; i < count; ++i) {
            QElapsedTimer elapsed;
            elapsed.start();
            auto exchange =
                HelperChannel::exchange(socketPath(), ping, runtime::Seconds(5), requirement);
            const HelperChannel::Outcome outcome = co_await exchange;
            if (outcome.answer && *outcome.answer == HelperWire::encodeVersion(2).trimmed()) {
                ++served;
                slowest = std::max(slowest, elapsed.elapsed());
            } else {
                std::cerr << "ping " << i << ": "
                          << (outcome.answer ? outcome.answer->toStdString()
                                             : outcome.answer.error().description().toStdString())
                          << "\n";
            }
        }
        done = true;
        QCoreApplication::quit();
    };
    auto running = run();
    if (!done) {
        QCoreApplication::exec();
    }
    std::cout << "served " << served << " of " << count << ", slowest " << slowest << " ms"
              << std::endl;
    return 0;
}

// A child of this process becomes its tracer, as a debugger attached to it would.
bool traceThisProcess() {
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    int seized[2];
    if (::pipe(seized) != 0) {
        return false;
    }
    const pid_t tracee = ::getpid();
    const pid_t tracer = ::fork();
    if (tracer < 0) {
        return false;
    }
    if (tracer == 0) {
        const char result = ::ptrace(PTRACE_SEIZE, tracee, nullptr, nullptr) == 0 ? 'y' : 'n';
        (void)::write(seized[1], &result, 1);
        for (;;) {
            int status = 0;
            if (::waitpid(tracee, &status, __WALL) < 0 || WIFEXITED(status) ||
                WIFSIGNALED(status)) {
                std::_Exit(0);
            }
            if (WIFSTOPPED(status)) {
                ::ptrace(PTRACE_CONT, tracee, nullptr,
                         reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
            }
        }
    }
    char result = 'n';
    return ::read(seized[0], &result, 1) == 1 && result == 'y';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool checkHelper = true;
    while (args.size() > 1) {
        if (args.front() == u"--as-user" && args.size() > 2) {
            const uid_t uid = args.at(1).toUInt();
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
                std::cerr << "could not become user " << uid << "\n";
                return 3;
            }
            args = args.mid(2);
        } else if (args.front() == u"--no-helper-check") {
            checkHelper = false;
            args = args.mid(1);
        } else if (args.front() == u"--traced") {
            if (!traceThisProcess()) {
                std::cerr << "could not be traced\n";
                return 3;
            }
            args = args.mid(1);
        } else if (args.front() == u"--load" && args.size() > 2) {
            if (::dlopen(args.at(1).toLocal8Bit().constData(), RTLD_NOW) == nullptr) {
                std::cerr << "could not load " << args.at(1).toStdString() << "\n";
                return 3;
            }
            args = args.mid(2);
        } else {
            break;
        }
    }
    const QString requirement = checkHelper ? HelperConstants::helperRequirement() : QString();
    const QString mode = args.value(0);
    if (args == QStringList{QStringLiteral("--running")}) {
        return running();
    }
    if (args == QStringList{QStringLiteral("--hold")}) {
        return hold();
    }
    if (args == QStringList{QStringLiteral("--answer-on-3")}) {
        return answerOn3();
    }
    if (mode == u"--write-then-exec" && args.size() == 3) {
        return writeThenExec(args.at(1), args.at(2));
    }
    if (mode == u"--child-writes" && args.size() == 3) {
        return childWrites(args.at(1), args.at(2));
    }
    if (mode == u"--exec-after-ready" && args.size() >= 2) {
        return execAfterReady(args.mid(1));
    }
    if (mode == u"--send-on-3" && (args.size() == 2 || args.size() == 3)) {
        return sendOn3(args.at(1), args.value(2));
    }
    if (mode == u"--half-close" && args.size() == 2) {
        return halfClose(args.at(1));
    }
    if (mode == u"--flood" && args.size() == 2) {
        return flood(args.at(1).toInt());
    }
    if (mode == u"--churn" && args.size() == 2) {
        return churn(args.at(1).toInt());
    }
    if (mode == u"--pings" && args.size() == 2) {
        return pings(args.at(1).toInt(), requirement);
    }
    if (args.size() != 1) {
        std::cerr << "usage: wyndlark-helper-probe [--as-user UID] [--no-helper-check] [--traced] "
                     "[--load LIBRARY] REQUEST\n";
        return 64;
    }
    const QByteArray request = asLine(args.front());
    std::optional<HelperChannel::Outcome> outcome;
    auto call = [&]() -> QCoro::Task<void> {
        auto exchange = HelperChannel::exchange(socketPath(), request,
                                                HelperConstants::clientTimeout, requirement);
        outcome = co_await exchange;
        QCoreApplication::quit();
    };
    auto task = call();
    if (!outcome) {
        app.exec();
    }
    const auto& answer = outcome->answer;
    if (!answer) {
        QTextStream(stderr) << answer.error().description() << "\n";
        return 2;
    }
    QTextStream(stdout) << answer.value() << "\n";
    return 0;
}
