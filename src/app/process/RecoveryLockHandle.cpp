#include "app/process/RecoveryLockHandle.h"

#include <fcntl.h>
#include <mutex>

namespace wyndlark {

struct RecoveryLockHandle::State {
    std::mutex mutex;
    UniqueFd fd;
};

RecoveryLockHandle::RecoveryLockHandle(int fd)
    : m_state(std::make_shared<State>()) {
    m_state->fd.reset(fd);
}

void RecoveryLockHandle::release() const {
    std::lock_guard lock(m_state->mutex);
    m_state->fd.reset();
}

bool RecoveryLockHandle::isReleased() const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->fd.isValid();
}

UniqueFd RecoveryLockHandle::copyForChild() const {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->fd.isValid()) {
        return UniqueFd();
    }
    // Above the standard descriptors, so the copy is never one that the spawn is about to
    // replace with the child's standard input.
    return UniqueFd(::fcntl(m_state->fd.get(), F_DUPFD_CLOEXEC, 3));
}

} // namespace wyndlark
