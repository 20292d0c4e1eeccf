#include "app/shell/application/SingleCopyLock.h"

#include "app/shell/application/OtherCopies.h"
#include "app/state/LockFile.h"
#include "app/state/Paths.h"
#include "app/state/Store.h"
#include "runtime/Log.h"
#include "runtime/Sleep.h"
#include "runtime/posix/ErrnoText.h"

#include <cerrno>
#include <sys/file.h>

namespace wyndlark {

namespace {

const QString kAnotherCopy = QStringLiteral("another copy of Wyndlark is running; this one quits");

void reportNoLock(const QString& why) {
    Log::error(QStringLiteral("one copy: no lock, so only the process table keeps a second copy "
                              "out: ") +
               why);
}

// One attempt: the lock, or what stands at its name instead, or why there is none; none of them
// when another copy has the lock.
struct Attempt {
    UniqueFd held;
    std::optional<QString> standing;
    std::optional<QString> failure;
};

Attempt attempt(const QString& path) {
    LockFile::Opened opened = LockFile::open(path);
    if (opened.standing) {
        return Attempt{{}, std::move(opened.standing), std::nullopt};
    }
    if (!opened.fd.isValid()) {
        return Attempt{{},
                       std::nullopt,
                       QStringLiteral("could not ") + QLatin1String(opened.step) +
                           QLatin1Char(' ') + path + QStringLiteral(": ") +
                           runtime::posix::errnoText(opened.error)};
    }
    if (::flock(opened.fd.get(), LOCK_EX | LOCK_NB) == 0) {
        return Attempt{std::move(opened.fd), std::nullopt, std::nullopt};
    }
    const int error = errno;
    // The descriptor closes here: nothing is kept between attempts.
    if (error == EWOULDBLOCK) {
        return Attempt{};
    }
    return Attempt{{},
                   std::nullopt,
                   QStringLiteral("could not lock ") + path + QStringLiteral(": ") +
                       runtime::posix::errnoText(error)};
}

QString pidList(const std::vector<qint32>& pids) {
    QStringList words;
    for (const qint32 pid : pids) {
        words << QString::number(pid);
    }
    return words.join(QStringLiteral(", "));
}

} // namespace

QCoro::Task<std::optional<SingleCopyLock>> SingleCopyLock::claim(const Paths& paths,
                                                                 runtime::Clock& clock) {
    // A copy: the caller's value need not outlive the first wait.
    const Paths where = paths;
    const runtime::MonoTime deadline = clock.monotonicNow() + patience;
    const QString path = Store(where).location(QString::fromLatin1(fileName));
    // Whether no lock can be had at all: then the table alone decides.
    bool lockless = false;
    if (auto made = where.createDirectories(); !made) {
        reportNoLock(made.error().description());
        lockless = true;
    }
    bool movedAside = false;
    bool toldWaiting = false;
    for (;;) {
        UniqueFd held;
        // Whether to wait a poll and try again: another copy holds the lock, or another launch
        // is moving aside what stood at its name.
        bool tryAgain = false;
        if (!lockless) {
            Attempt result = attempt(path);
            if (result.held.isValid()) {
                held = std::move(result.held);
            } else if (result.failure) {
                reportNoLock(*result.failure);
                lockless = true;
            } else if (result.standing) {
                const QString what = path + QStringLiteral(" is ") + *result.standing;
                // Once: something put back at once is not raced for.
                if (movedAside) {
                    reportNoLock(what + QStringLiteral(" again, after the last one was moved"));
                    lockless = true;
                } else if (const auto moved = LockFile::moveAside(path, clock.now()); !moved) {
                    reportNoLock(what + QStringLiteral(" and could not be moved aside: ") +
                                 moved.error());
                    lockless = true;
                } else if (*moved) {
                    Log::error(QStringLiteral("one copy: ") + what +
                               QStringLiteral(", not a lock; moved to ") + **moved);
                    movedAside = true;
                    continue;
                } else {
                    // Another launch moved it first and may hold a fresh lock by now.
                    tryAgain = true;
                }
            } else {
                tryAgain = true;
            }
        }
        if (!tryAgain) {
            // The lock is ours, or none can be had: the table says whether a copy came first.
            auto copies = OtherCopies::earlierThanThisOne(where.appSupport);
            if (!copies) {
                Log::error(held.isValid()
                               ? QStringLiteral("one copy: the process table cannot be read, so "
                                                "only the lock keeps a second copy out")
                               : QStringLiteral("one copy: the process table cannot be read "
                                                "either, so a second copy is not kept out"));
                co_return SingleCopyLock(std::make_shared<UniqueFd>(std::move(held)));
            }
            if (copies->empty()) {
                co_return SingleCopyLock(std::make_shared<UniqueFd>(std::move(held)));
            }
            // An earlier copy runs, with a lock of its own that no longer stands at the name, or
            // without one, or it is about to take this one: let it go at once, and leave it alone
            // until that copy has gone.
            held.reset();
            if (!toldWaiting) {
                Log::info(QStringLiteral("one copy: an earlier copy runs on this folder (pid ") +
                          pidList(*copies) + QStringLiteral("); waiting for it to quit"));
                toldWaiting = true;
            }
            while (copies && !copies->empty()) {
                if (!(clock.monotonicNow() < deadline)) {
                    Log::info(kAnotherCopy);
                    co_return std::nullopt;
                }
                auto wait = runtime::sleep(clock, pollEvery);
                co_await wait;
                copies = OtherCopies::earlierThanThisOne(where.appSupport);
            }
            continue;
        }
        if (!(clock.monotonicNow() < deadline)) {
            Log::info(kAnotherCopy);
            co_return std::nullopt;
        }
        auto wait = runtime::sleep(clock, pollEvery);
        co_await wait;
    }
}

} // namespace wyndlark
