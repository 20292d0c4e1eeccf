#pragma once

#include "app/process/RecoveryLockError.h"
#include "app/process/RecoveryLockHandle.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

struct Paths;

// The inter-process lock that every change to the system is made under: an exclusive flock on
// one file in the state directory. It serialises this application's transactions with each other
// and with other processes that take it, such as the backstop agent's recovery script.
//
// The lock is per open file: two acquisitions in one process contend exactly like two processes,
// so nothing may acquire it while this process already holds it.
struct RecoveryLock {
    // The lock file. Created 0600 on first use; its content is irrelevant and it is never removed.
    QString path;

    // The application's lock: ".recovery.lock" in the application-support directory.
    [[nodiscard]] static RecoveryLock standard(const Paths& paths);

    // Proof that the running code is inside a recovery transaction, and the lock it holds. Only
    // taking the lock makes one: the transaction wrapper gets it from acquire and passes it down
    // to the code its body calls; operations that may change the system only under the lock take
    // it as a parameter. An explicit value rather than ambient state, because coroutines of
    // different transactions interleave on one thread.
    class Held {
    public:
        [[nodiscard]] const RecoveryLockHandle& handle() const { return m_handle; }

    private:
        friend struct RecoveryLock;
        explicit Held(RecoveryLockHandle handle)
            : m_handle(std::move(handle)) {}

        RecoveryLockHandle m_handle;
    };

    // What stands at the path when it is something other than a file (links followed), which no
    // acquisition can ever take: a directory, a FIFO, a socket or a device. Nothing when the path
    // is free or holds a file.
    [[nodiscard]] std::optional<RecoveryLockError> obstacle() const;

    // Tries the lock at once and then every `pollEvery` on `clock` until `timeout` has passed on
    // its monotonic time (which goes on while the machine sleeps), with one last try after the
    // final wait; fails with busy when it stays taken, and at once with notAFile when something
    // other than a file stands at the path. No descriptor is kept between tries.
    // Cancelling `cancel` ends a wait with cancelled. Never blocks the thread.
    [[nodiscard]] QCoro::Task<std::expected<Held, RecoveryLockError>>
    acquire(runtime::Seconds timeout, runtime::Seconds pollEvery,
            runtime::Clock& clock = runtime::Clock::live(),
            runtime::CancellationToken cancel = {}) const;

private:
    [[nodiscard]] static QCoro::Task<std::expected<Held, RecoveryLockError>>
    acquireAt(QString path, runtime::Seconds timeout, runtime::Seconds pollEvery,
              runtime::Clock& clock, runtime::CancellationToken cancel);
};

} // namespace wyndlark
