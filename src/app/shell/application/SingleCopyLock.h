#pragma once

#include "runtime/Clock.h"
#include "runtime/posix/UniqueFd.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace wyndlark {

struct Paths;

// One running copy of the application per user. Nothing else stops a second launch here, and a
// second copy would resume the first one's session and, quitting, end it under the first. The
// lock is an exclusive flock on ".application.lock" in the application-support folder, held for
// the life of the process: the kernel lets it go however the process ends, so a killed copy never
// keeps the next one out.
//
// The lock is only ever our own regular file, opened without following a link: anything else at
// its name (a link, a FIFO, a folder, a device, a file this user cannot open or does not own) is
// moved aside as an unreadable state file is, with one log line, and a fresh lock is taken. A
// link's target is never created or changed. Where the name held something else, a copy that
// still held the old file would no longer be kept out by the fresh lock; and where no lock can be
// had at all, nothing would keep a second copy out. In both cases the launch looks for another
// copy in the process table (OtherCopies) and gives way to one that came first.
class SingleCopyLock {
public:
    static constexpr const char* fileName = ".application.lock";
    // How long a launch waits for a copy that is still quitting (an update's relaunch, or a person
    // opening the application again as its last session ends).
    static constexpr runtime::Seconds patience{10.0};
    static constexpr runtime::Seconds pollEvery{0.25};

    // Absent when another copy holds the lock, or runs on the same folder while this one has no
    // lock of its own, past `patience`: this copy should quit at once. When no lock can be had and
    // no other copy runs, the launch goes on with an empty lock: the application never refuses to
    // run for want of it.
    [[nodiscard]] static QCoro::Task<std::optional<SingleCopyLock>>
    claim(const Paths& paths, runtime::Clock& clock = runtime::Clock::live());

private:
    explicit SingleCopyLock(std::shared_ptr<UniqueFd> held)
        : m_held(std::move(held)) {}

    std::shared_ptr<UniqueFd> m_held;
};

} // namespace wyndlark
