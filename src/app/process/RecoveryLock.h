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

// The inter-process lock that every change to the system is made under: an exclusive flock on
// one file in the state directory. It serialises this application's transactions with each other
// and with other processes that take it, such as the backstop agent's recovery script.
//
// The lock is per open file: two acquisitions in one process contend exactly like two processes,
// so nothing may acquire it while this process already holds it.
struct RecoveryLock {
    // The lock file (".recovery.lock" in the application-support directory). Created 0600 on
    // first use; its content is irrelevant and it is never removed.
    QString path;

    // Proof that the running code is inside a recovery transaction, and the lock it holds. The
    // transaction wrapper makes one bound to its handle and passes it down to the code its body
    // calls; operations that may change the system only under the lock take it as a parameter
    // and refuse when it is unbound. An explicit value rather than ambient state, because
    // coroutines of different transactions interleave on one thread.
    class Held {
    public:
        // Unbound: not inside a recovery transaction.
        Held() = default;
        explicit Held(RecoveryLockHandle handle)
            : m_handle(std::move(handle)) {}

        [[nodiscard]] bool isBound() const { return m_handle.has_value(); }
        // Absent when unbound.
        [[nodiscard]] const std::optional<RecoveryLockHandle>& handle() const { return m_handle; }

    private:
        std::optional<RecoveryLockHandle> m_handle;
    };

    // Tries the lock at once and then every `pollEvery` on `clock` until `timeout` seconds
    // have passed, with one last try after the final wait; fails with busy when it stays taken.
    // No descriptor is kept between tries. Cancelling `cancel` ends a wait with cancelled.
    // Never blocks the thread.
    [[nodiscard]] QCoro::Task<std::expected<RecoveryLockHandle, RecoveryLockError>>
    acquire(double timeout, runtime::Seconds pollEvery,
            runtime::Clock& clock = runtime::Clock::live(),
            runtime::CancellationToken cancel = {}) const;
};

} // namespace wyndlark
