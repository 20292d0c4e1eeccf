#pragma once

#include "app/process/RecoveryLockError.h"
#include "app/process/RecoveryLockHandle.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <expected>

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

    // Tries the lock at once and then every `pollEvery` on `clock` until `timeout` has passed on
    // its monotonic time (which goes on while the machine sleeps), with one last try after the
    // final wait; fails with busy when it stays taken. No descriptor is kept between tries.
    //
    // The lock is only ever our own regular file, opened without following a link and without
    // waiting on what stands at the path (LockFile): anything else there (a link, dangling or
    // not, a FIFO, a folder, a socket, a device, a file of another user or one this user cannot
    // open) is moved aside with one log line and a fresh lock is taken; a link's target is never
    // created, opened or changed. It fails at once with notALock when that cannot be moved, or
    // stands there again after one move.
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
