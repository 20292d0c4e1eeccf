#pragma once

#include "app/process/RecoveryLock.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <optional>

namespace wyndlark {

struct Paths;

// One running copy of the application per user. Nothing else stops a second launch here, and a
// second copy would resume the first one's session and, quitting, end it under the first. The
// lock is an exclusive flock on ".application.lock" in the application-support folder, opened as
// safely as the recovery lock, and held for the life of the process: the kernel lets it go however
// the process ends, so a killed copy never keeps the next one out.
class SingleCopyLock {
public:
    static constexpr const char* fileName = ".application.lock";
    // How long a launch waits for a copy that is still quitting (an update's relaunch, or a person
    // opening the application again as its last session ends).
    static constexpr runtime::Seconds patience{10.0};

    // Absent when another copy holds the lock past `patience`: this copy should quit at once. A
    // lock that cannot be taken for any other reason (a folder in its place, a folder that cannot
    // be made) is logged and the launch goes on with an empty lock: the application never refuses
    // to run for want of it.
    [[nodiscard]] static QCoro::Task<std::optional<SingleCopyLock>>
    claim(const Paths& paths, runtime::Clock& clock = runtime::Clock::live());

private:
    explicit SingleCopyLock(std::optional<RecoveryLock::Held> held)
        : m_held(std::move(held)) {}

    std::optional<RecoveryLock::Held> m_held;
};

} // namespace wyndlark
