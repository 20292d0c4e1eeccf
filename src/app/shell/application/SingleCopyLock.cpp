#include "app/shell/application/SingleCopyLock.h"

#include "app/state/Paths.h"
#include "app/state/Store.h"
#include "runtime/Log.h"

namespace wyndlark {

namespace {

void reportNoLock(const QString& why) {
    Log::error(QStringLiteral("one copy: no lock, so a second copy is not kept out: ") + why);
}

} // namespace

QCoro::Task<std::optional<SingleCopyLock>> SingleCopyLock::claim(const Paths& paths,
                                                                 runtime::Clock& clock) {
    if (auto made = paths.createDirectories(); !made) {
        reportNoLock(made.error().description());
        co_return SingleCopyLock(std::nullopt);
    }
    const RecoveryLock lock{Store(paths).location(QString::fromLatin1(fileName))};
    auto acquiring = lock.acquire(patience, runtime::Seconds(0.25), clock);
    auto held = co_await acquiring;
    if (held) {
        co_return SingleCopyLock(std::move(*held));
    }
    if (held.error().kind() == RecoveryLockError::Kind::busy) {
        Log::info(QStringLiteral("another copy of Wyndlark is running; this one quits"));
        co_return std::nullopt;
    }
    reportNoLock(held.error().description());
    co_return SingleCopyLock(std::nullopt);
}

} // namespace wyndlark
