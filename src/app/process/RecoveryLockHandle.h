#pragma once

#include "runtime/posix/UniqueFd.h"

#include <memory>

namespace wyndlark {

// The held recovery lock: an open descriptor of the lock file with an exclusive flock on it.
// Copies share one state, so whoever holds a copy can release the lock for all; when the last
// copy goes, the lock is released. The flock lives as long as any descriptor that shares this
// open file, including copies that children inherited, so releasing frees the lock only when no
// child holds a copy. Main thread only.
class RecoveryLockHandle {
public:
    // Takes ownership of `fd`, which already carries the flock.
    explicit RecoveryLockHandle(int fd);

    // Closes the descriptor; releasing again does nothing.
    void release() const;
    [[nodiscard]] bool isReleased() const;

    // A close-on-exec duplicate that shares the lock, for a child's standard input; invalid once
    // the handle is released or when the copy fails. A copy is never made from a closed or
    // already reused descriptor.
    [[nodiscard]] UniqueFd copyForChild() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace wyndlark
