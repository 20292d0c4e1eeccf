#pragma once

#include "runtime/posix/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace wyndlark {

// One child process started without a shell, with its standard output and error on pipes, and
// the blocking collection of both texts and of its exit that the command runners do on a worker
// thread.
//
// Signals go through a pidfd: once the child has been reaped its pid may name another process,
// and a signal sent by pid could reach that stranger. Every descriptor opened here is
// close-on-exec, so no other child inherits a pipe end.
class ChildProcess {
public:
    struct Ended {
        // The exit status, or the signal number when the child died of a signal.
        std::int32_t status = 0;
        bool bySignal = false;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    // Starts `exe` (a path, never searched for) with `args`, the environment and working
    // directory of this process, and `standardInput` as its standard input (-1: the null
    // device). The caller keeps ownership of `standardInput`. Fails with an error number.
    [[nodiscard]] static std::expected<std::shared_ptr<ChildProcess>, int>
    launch(const QString& exe, const QStringList& args, int standardInput = -1);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return m_pid; }

    // False once the child has ended, whether or not it has been reaped yet. Any thread.
    [[nodiscard]] bool isRunning() const;

    // Sends `signal` to the child unless it has ended. Any thread. Returns 0 or an error number.
    int sendSignal(int signal) const;

    // Runs `action` on the collecting thread `seconds` from now, unless the child has ended and
    // its collection is over by then. Any thread, also from inside an action.
    void after(double seconds, std::function<void()> action);

    // Reads standard output and error to their ends and waits for the exit, running the actions
    // as they fall due; the actions still pending when it returns never run. Blocks: call it
    // once, off the main thread.
    [[nodiscard]] Ended collect();

private:
    using Clock = std::chrono::steady_clock;
    struct Action {
        Clock::time_point due;
        std::uint64_t order;
        std::function<void()> run;
    };

    ChildProcess(pid_t pid, UniqueFd pidFd, UniqueFd output, UniqueFd error, UniqueFd wake);
    void wake() const;
    // Removes and returns the actions due at `now`, in due order.
    std::vector<Action> takeDue(Clock::time_point now);
    // Milliseconds until the next action, or -1 when none is pending.
    int nextWaitMs(Clock::time_point now);

    const pid_t m_pid;
    const UniqueFd m_pidFd;
    UniqueFd m_output;
    UniqueFd m_error;
    const UniqueFd m_wake;

    std::mutex m_mutex;
    std::vector<Action> m_actions;
    std::uint64_t m_nextOrder = 0;
    bool m_collected = false;
};

} // namespace wyndlark
