#pragma once

#include "app/session/journal/Journal.h"
#include "app/session/transactions/TransactionRunner.h"
#include "app/state/Store.h"
#include "platform/InotifyHub.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace wyndlark {

// Keeps the published journal in step with state.json when another process changes it: the
// recovery agent puts back what an end left undone and clears it from the journal, and the
// warnings drawn from the journal must follow. The state folder is watched, not the file, which
// every atomic write replaces. A change is read between transactions, never inside one: a
// transaction reads the journal itself when it opens, and no other process writes it while we
// hold the lock. Main thread.
class JournalFollower {
public:
    JournalFollower(QObject& guard, const Store& store, Journal& journal,
                    TransactionRunner& runner);
    ~JournalFollower();
    JournalFollower(const JournalFollower&) = delete;
    JournalFollower& operator=(const JournalFollower&) = delete;

    // Starts watching. A folder that cannot be watched is logged; the journal is then read only
    // by the transactions.
    void start();

private:
    void changed();

    QPointer<QObject> m_guard;
    const Store& m_store;
    Journal& m_journal;
    TransactionRunner& m_runner;
    std::shared_ptr<platform::InotifyHub> m_hub;
    platform::InotifyHub::WatchId m_watch = 0;
    // A reading waits for its turn: the changes meanwhile are all read by it.
    bool m_queued = false;
};

} // namespace wyndlark
