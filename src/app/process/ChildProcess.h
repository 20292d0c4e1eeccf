#pragma once

#include "runtime/posix/UniqueFd.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace wyndlark {

// One child process started without a shell, with its standard output and error on pipes. Its
// pipes and its pidfd are watched with socket notifiers on the main thread's event loop, so
// nothing blocks while it runs and no thread waits for it. Main thread only.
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
    [[nodiscard]] static std::expected<std::unique_ptr<ChildProcess>, int>
    launch(const QString& exe, const QStringList& args, int standardInput = -1);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Stops watching. A child that has not ended by then is left running, unreaped.
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return m_pid; }

    // False once the child has ended, whether or not it has been reaped yet.
    [[nodiscard]] bool isRunning() const;

    // Sends `signal` to the child unless it has been reaped. Returns 0 or an error number.
    int sendSignal(int signal) const;

    // Reads standard output and error as they come, and calls `ended` once both have reached
    // their end and the child has exited and been reaped. The call is posted to the event loop,
    // never made from inside the watching, so `ended` may destroy this object. Call once.
    void watch(std::function<void(Ended)> ended);

private:
    ChildProcess(pid_t pid, UniqueFd pidFd, UniqueFd output, UniqueFd error);

    // Watches `fd` for reading; `onReady` runs on the event loop while the watch is enabled.
    [[nodiscard]] static std::unique_ptr<QSocketNotifier> watchRead(int fd,
                                                                    std::function<void()> onReady);
    void readOutput(const UniqueFd& pipe, std::unique_ptr<QSocketNotifier>& watch,
                    QByteArray& into);
    void exited();
    // Once both pipes are at their end and the child has exited: reaps it and hands over.
    void finishIfDone();

    const pid_t m_pid;
    UniqueFd m_pidFd;
    UniqueFd m_output;
    UniqueFd m_error;

    std::unique_ptr<QSocketNotifier> m_outputWatch;
    std::unique_ptr<QSocketNotifier> m_errorWatch;
    std::unique_ptr<QSocketNotifier> m_exitWatch;
    bool m_exited = false;
    bool m_reaped = false;
    Ended m_ended;
    std::function<void(Ended)> m_onEnded;
};

} // namespace wyndlark
