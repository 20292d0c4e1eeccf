#include "app/shell/application/SingleCopyLock.h"

#include "app/shell/application/OtherCopies.h"
#include "app/state/OwnerOnly.h"
#include "app/state/Paths.h"
#include "app/state/Store.h"
#include "runtime/Log.h"
#include "runtime/Sleep.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/FileTypeText.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {

namespace {

const QString kAnotherCopy = QStringLiteral("another copy of Wyndlark is running; this one quits");

void reportNoLock(const QString& why) {
    Log::error(QStringLiteral("one copy: no lock, so only the process table keeps a second copy "
                              "out: ") +
               why);
}

// What stands at the lock's name when it is not our own regular file; nothing when it is.
std::optional<QString> notOurLock(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return runtime::posix::fileTypeText(status.st_mode);
    }
    if (status.st_uid != ::geteuid()) {
        return QStringLiteral("a file of another user");
    }
    return std::nullopt;
}

// One attempt: the lock, or what stands at its name instead, or why there is none; none of them
// when another copy has the lock.
struct Attempt {
    UniqueFd held;
    std::optional<QString> standing;
    std::optional<QString> failure;
};

Attempt attempt(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Looked at before the open, so that nothing but a file is ever opened as the lock (opening
    // a device can do something).
    struct stat named {};
    if (::lstat(name.constData(), &named) == 0) {
        if (auto what = notOurLock(named)) {
            return Attempt{{}, std::move(what), std::nullopt};
        }
    } else if (errno != ENOENT) {
        return Attempt{{},
                       std::nullopt,
                       QStringLiteral("could not look at ") + path + QStringLiteral(": ") +
                           runtime::posix::errnoText(errno)};
    }
    // Never through a link, which could make its target or change its mode; without waiting, so
    // a FIFO put there after the look cannot hold the open.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (::lstat(name.constData(), &named) == 0) {
            if (auto what = notOurLock(named)) {
                return Attempt{{}, std::move(what), std::nullopt};
            }
            if (error == EACCES || error == EPERM) {
                return Attempt{{},
                               QStringLiteral("a file this user cannot open (") +
                                   runtime::posix::errnoText(error) + QLatin1Char(')'),
                               std::nullopt};
            }
        }
        return Attempt{{},
                       std::nullopt,
                       QStringLiteral("could not open ") + path + QStringLiteral(": ") +
                           runtime::posix::errnoText(error)};
    }
    UniqueFd owned(fd);
    struct stat opened {};
    if (::fstat(owned.get(), &opened) != 0) {
        return Attempt{{},
                       std::nullopt,
                       QStringLiteral("could not look at ") + path + QStringLiteral(": ") +
                           runtime::posix::errnoText(errno)};
    }
    if (auto what = notOurLock(opened)) {
        return Attempt{{}, std::move(what), std::nullopt};
    }
    if (auto problem = OwnerOnly::tighten(owned.get(), path, 0600)) {
        OwnerOnly::reportOnce(*problem);
    }
    if (::flock(owned.get(), LOCK_EX | LOCK_NB) == 0) {
        return Attempt{std::move(owned), std::nullopt, std::nullopt};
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

// True once no copy that came first runs on `appSupport`; false when one still runs after
// `patience`.
QCoro::Task<bool> noEarlierCopy(QString appSupport, runtime::Clock& clock) {
    const runtime::MonoTime deadline = clock.monotonicNow() + SingleCopyLock::patience;
    for (;;) {
        const auto copies = OtherCopies::earlierThanThisOne(appSupport);
        if (!copies) {
            Log::error(QStringLiteral("one copy: the process table cannot be read either, so a "
                                      "second copy is not kept out"));
            co_return true;
        }
        if (copies->empty()) {
            co_return true;
        }
        if (!(clock.monotonicNow() < deadline)) {
            co_return false;
        }
        auto wait = runtime::sleep(clock, SingleCopyLock::pollEvery);
        co_await wait;
    }
}

} // namespace

QCoro::Task<std::optional<SingleCopyLock>> SingleCopyLock::claim(const Paths& paths,
                                                                 runtime::Clock& clock) {
    // A copy: the caller's value need not outlive the first wait.
    const Paths where = paths;
    std::shared_ptr<UniqueFd> held;
    bool movedAside = false;
    if (auto made = where.createDirectories(); !made) {
        reportNoLock(made.error().description());
    } else {
        const Store store(where);
        const QString name = QString::fromLatin1(fileName);
        const QString path = store.location(name);
        const runtime::MonoTime deadline = clock.monotonicNow() + patience;
        for (;;) {
            Attempt result = attempt(path);
            if (result.held.isValid()) {
                held = std::make_shared<UniqueFd>(std::move(result.held));
                break;
            }
            if (result.failure) {
                reportNoLock(*result.failure);
                break;
            }
            if (result.standing) {
                const QString what = path + QStringLiteral(" is ") + *result.standing;
                // Once: something put back at once is not raced for.
                if (movedAside) {
                    reportNoLock(what + QStringLiteral(" again, after the last one was moved"));
                    break;
                }
                const auto moved = store.moveAsideUnreadable(name, clock.now());
                if (!moved) {
                    reportNoLock(what + QStringLiteral(" and could not be moved aside: ") +
                                 moved.error().description());
                    break;
                }
                Log::error(QStringLiteral("one copy: ") + what +
                           QStringLiteral(", not a lock; moved to ") + *moved);
                movedAside = true;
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
    // A copy may still hold what was moved aside, or, without a lock, nothing keeps one out.
    if (!held || movedAside) {
        auto looking = noEarlierCopy(where.appSupport, clock);
        const bool alone = co_await looking;
        if (!alone) {
            Log::info(kAnotherCopy);
            co_return std::nullopt;
        }
    }
    co_return SingleCopyLock(std::move(held));
}

} // namespace wyndlark
