#pragma once

#include "runtime/Clock.h"
#include "runtime/posix/UniqueFd.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace wyndlark {

struct Paths;

// One running copy of the application per user and application-support folder. Nothing else
// stops a second launch here, and a second copy would resume the first one's session and,
// quitting, end it under the first.
//
// Two things keep a second copy out. The first and cheap one is the lock: an exclusive flock on
// ".application.lock" in the application-support folder, held for the life of the process, so
// that the kernel lets it go however the process ends and a killed copy never keeps the next one
// out. The lock is only ever our own regular file, opened without following a link (LockFile):
// anything else at its name is moved aside with one log line and a fresh lock is taken; a link's
// target is never created or changed. The second is the process table (OtherCopies): the lock
// file can be removed or replaced while a copy runs, and then that copy's lock keeps nobody out,
// so every launch that has the lock, or can have none, still gives way to a live copy of this
// user on the same folder that came first (OtherCopies::isEarlierCopy: it started earlier, or in
// the same clock tick with a lower pid). A launch whose lock is held by another process looks no
// further: it waits for the lock.
//
// The guarantee: of copies launched together, or while one runs, exactly one runs, and none
// waits longer than `patience` (plus one poll and one look at the table) before it runs or quits.
// - A copy that holds the lock runs only once the table shows no earlier copy. Seeing one, it
//   lets the lock go at once and waits, not touching the lock again, until the table shows none;
//   so it never keeps an earlier copy out, and the earliest live copy, which gives way to nobody,
//   gets the lock at its next try.
// - A copy that is quitting (an update's relaunch, a person relaunching as the last copy quits)
//   is waited for, not given way to: the launch goes on as soon as it has gone, within
//   `patience`, and quits only when it is still there (or still holds the lock) after that.
// - Where no lock can be had at all, the table alone decides; and where the table cannot be read
//   either, the launch runs: the application never refuses to run for want of either.
// The table sees a copy only once it runs the application's executable: of two copies launched
// together, the later one may run where the earlier had not yet started the executable when the
// later looked; that earlier one then finds the lock held and quits, so one still runs. Without a
// lock nothing covers that moment.
class SingleCopyLock {
public:
    static constexpr const char* fileName = ".application.lock";
    // How long a launch waits for a copy that is still quitting.
    static constexpr runtime::Seconds patience{10.0};
    static constexpr runtime::Seconds pollEvery{0.25};

    // Absent when another copy holds the lock, or runs on the same folder and came first, past
    // `patience`: this copy should quit at once, without having changed anything. Otherwise held
    // until the value goes; its lock is empty when none could be had.
    [[nodiscard]] static QCoro::Task<std::optional<SingleCopyLock>>
    claim(const Paths& paths, runtime::Clock& clock = runtime::Clock::live());

private:
    explicit SingleCopyLock(std::shared_ptr<UniqueFd> held)
        : m_held(std::move(held)) {}

    std::shared_ptr<UniqueFd> m_held;
};

} // namespace wyndlark
