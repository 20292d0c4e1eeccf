#pragma once

#include "platform/SimState.h"
#include "runtime/posix/UniqueFd.h"

#include <QString>

namespace wyndlark::platform {

// An exclusive lock on one document of a concern, held while the object lives, so that the tool
// that drives the simulated hardware and the stand-ins the application calls never lose each
// other's read-change-write. The lock file's name does not end in ".json", so watchers of the
// folder never report it. Blocks until the lock is free.
class SimStateLock {
public:
    SimStateLock(const SimState& state, const QString& name);

    // False when the lock file could not be opened (the folder cannot be created or written).
    [[nodiscard]] bool isHeld() const { return m_fd.isValid(); }

private:
    UniqueFd m_fd;
};

} // namespace wyndlark::platform
