#include "app/process/RecoveryLockHandle.h"

#include "runtime/MainThread.h"

#include <fcntl.h>

namespace wyndlark {

struct RecoveryLockHandle::State {
    UniqueFd fd;
};

RecoveryLockHandle::RecoveryLockHandle(int fd)
    : m_state(std::make_shared<State>()) {
    m_state->fd.reset(fd);
}

void RecoveryLockHandle::release() const {
    runtime::assertMainThread();
    m_state->fd.reset();
}

bool RecoveryLockHandle::isReleased() const {
    return !m_state->fd.isValid();
}

UniqueFd RecoveryLockHandle::copyForChild() const {
    runtime::assertMainThread();
    if (!m_state->fd.isValid()) {
        return UniqueFd();
    }
    // Above the standard descriptors, so the copy is never one that the spawn is about to
    // replace with the child's standard input.
    return UniqueFd(::fcntl(m_state->fd.get(), F_DUPFD_CLOEXEC, 3));
}

} // namespace wyndlark
