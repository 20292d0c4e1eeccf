/*
 * Watches the state folder through a per-thread inotify hub and, when an entry named state.json
 * changes, queues one reread of the journal to run between transactions. m_queued folds a burst of
 * change events into a single pending reading; it is cleared inside the runner's callback just
 * before Journal::reread, so a change that arrives after that point queues another reading. The
 * guard is checked in the spawned task and again in the callback, because either may run after the
 * guard object is gone.
 */
#include "app/session/journal/JournalFollower.h"

#include "runtime/Log.h"
#include "runtime/Spawn.h"

#include <utility>

namespace wyndlark {

JournalFollower::JournalFollower(QObject& guard, const Store& store, Journal& journal,
                                 TransactionRunner& runner)
    : m_guard(&guard)
    , m_store(store)
    , m_journal(journal)
    , m_runner(runner) {}

JournalFollower::~JournalFollower() {
    // Taken out first: dropping the last user ends the hub, which may be delivering right now.
    if (const std::shared_ptr<platform::InotifyHub> hub = std::exchange(m_hub, nullptr)) {
        hub->unwatch(m_watch);
    }
}

void JournalFollower::start() {
    // A second start keeps the first watch; m_hub is set only once a watch succeeded, so it
    // doubles as the started flag.
    if (m_hub) {
        return;
    }
    const QString folder = m_store.paths().appSupport;
    auto hub = platform::InotifyHub::forThisThread();
    // Starts as a failure, so a hub that cannot be had for this thread falls into the same logged
    // return as a refused watch.
    std::expected<platform::InotifyHub::WatchId, int> watch = std::unexpected(0);
    if (hub) {
        watch = hub->watch(folder, [this](const QString& name) {
            if (name == QLatin1String(Store::stateFileName)) {
                changed();
            }
        });
    }
    if (!watch) {
        Log::error(QStringLiteral("could not watch ") + folder +
                   QStringLiteral(" for changes of state.json; one another process makes shows "
                                  "only after the next transaction"));
        return;
    }
    m_hub = std::move(hub);
    m_watch = *watch;
}

void JournalFollower::changed() {
    if (m_queued) {
        return;
    }
    m_queued = true;
    (void)runtime::spawn([this, guard = m_guard]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        auto reading = m_runner.between([this, guard] {
            if (guard) {
                m_queued = false;
                m_journal.reread();
            }
        });
        co_await reading;
    });
}

} // namespace wyndlark
