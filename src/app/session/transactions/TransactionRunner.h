#pragma once

#include "app/process/ProcessLookup.h"
#include "app/process/RecoveryLock.h"
#include "app/process/RecoveryLockError.h"
#include "app/session/Notifying.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/Deferred.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/session/transactions/CommandHold.h"
#include "app/session/transactions/TransactionRefusal.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"
#include "runtime/Completion.h"
#include "runtime/SerialChain.h"
#include "runtime/Spawn.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace wyndlark {

// The one way anything changes: a recovery transaction. Transactions run strictly one at a time,
// in the order they were opened; each is refused while a privileged command left running by an
// earlier one has not exited, takes the recovery lock (shared with the backstop agent's script and
// with later runs), reads the journal afresh, writes the edits still owed to it, runs its body
// with the lock's proof, and releases the lock, or hands it to the command hold when the body left
// a privileged command running. A refused transaction still completes, so it never blocks the ones
// behind it. Main thread.
class TransactionRunner {
public:
    using ProcessLookupFunction = std::function<ProcessLookup(qint32 pid)>;
    template <typename A>
    using Result = std::expected<A, TransactionRefusal>;
    // The body gets the proof that it runs under the lock, to pass down to whatever changes the
    // system; it must not keep it past its own end.
    template <typename A>
    using Body = std::function<QCoro::Task<A>(RecoveryLock::Held)>;

    static constexpr runtime::Seconds kLockPollInterval{0.05};

    TransactionRunner(QObject& guard, runtime::Clock& clock, RecoveryLock lock,
                      runtime::Seconds lockTimeout, const Store& store, PublishedState& published,
                      Lifecycle& lifecycle, Journal& journal, BrightnessRestore& brightness,
                      CommandHold& hold, Notifying& notifier, ProcessLookupFunction processLookup);

    // Takes its place in the queue at once and runs as a task of its own once every transaction
    // opened before it has finished. `name` is used in messages ("start", "lid close", ...);
    // `owes` is what a refusal for a running privileged command records.
    template <typename A>
    [[nodiscard]] QCoro::Task<Result<A>> exclusive(QString name, std::optional<Deferred> owes,
                                                   Body<A> body);

    // Runs `step` once every transaction opened before this call has finished and before any
    // opened after it starts, without the lock: a reading of state.json that never lands inside a
    // transaction, which reads and writes it itself.
    [[nodiscard]] QCoro::Task<void> between(std::function<void()> step) {
        return m_chain.run([step = std::move(step)]() -> QCoro::Task<void> {
            step();
            co_return;
        });
    }

    [[nodiscard]] const RecoveryLock& lock() const { return m_lock; }

private:
    // A transaction past its checks: the lock it holds and the command left running before its
    // body.
    struct Opened {
        RecoveryLock::Held held;
        std::shared_ptr<UnfinishedCommand> commandBefore;
    };
    struct Opening {
        std::expected<Opened, TransactionRefusal> value;
    };

    template <typename A>
    [[nodiscard]] QCoro::Task<Result<A>> transaction(QPointer<QObject> guard, QString name,
                                                     std::optional<Deferred> owes, Body<A> body);
    [[nodiscard]] QCoro::Task<Opening> open(QString name, std::optional<Deferred> owes);
    void close(const Opened& opened);
    [[nodiscard]] static TransactionRefusal released(const QString& name);

    // The clause naming who holds a busy lock, from unfinished-command.json; empty when it has
    // nothing to add.
    [[nodiscard]] QString recordedLockHolder(const RecoveryLockError& error);
    // Reports an unreadable journal and gives the refusal text.
    [[nodiscard]] QString refuseForUnreadableJournal(const QString& name, const StoreError& error);

    template <typename T>
    [[nodiscard]] static QCoro::Task<T> awaitCompletion(runtime::Completion<T> done) {
        auto waiting = done.wait();
        co_return co_await waiting;
    }

    QPointer<QObject> m_guard;
    runtime::Clock& m_clock;
    RecoveryLock m_lock;
    runtime::Seconds m_lockTimeout;
    const Store& m_store;
    PublishedState& m_published;
    Lifecycle& m_lifecycle;
    Journal& m_journal;
    BrightnessRestore& m_brightness;
    CommandHold& m_hold;
    Notifying& m_notifier;
    ProcessLookupFunction m_processLookup;
    runtime::SerialChain m_chain;
    // The pid last announced as holding the lock; forgotten each time the lock is taken.
    std::optional<qint32> m_announcedLockHolder;
    // The description of the unreadable journal last announced.
    std::optional<QString> m_announcedCorruption;
};

template <typename A>
QCoro::Task<TransactionRunner::Result<A>>
TransactionRunner::exclusive(QString name, std::optional<Deferred> owes, Body<A> body) {
    // The chain takes this transaction's place now; the transaction itself starts as a task of its
    // own once the one before has finished.
    return m_chain.run([this, guard = m_guard, name = std::move(name), owes = std::move(owes),
                        body = std::move(body)]() {
        auto started = runtime::spawn([this, guard, name, owes, body]() -> QCoro::Task<Result<A>> {
            if (!guard) {
                co_return std::unexpected(released(name));
            }
            auto running = transaction<A>(guard, name, owes, body);
            co_return co_await running;
        });
        return awaitCompletion(started);
    });
}

template <typename A>
QCoro::Task<TransactionRunner::Result<A>>
TransactionRunner::transaction(QPointer<QObject> guard, QString name, std::optional<Deferred> owes,
                               Body<A> body) {
    auto opening = open(name, owes);
    Opening opened = co_await opening;
    if (!opened.value) {
        co_return std::unexpected(std::move(opened.value).error());
    }
    const RecoveryLockHandle handle = opened.value->held.handle();
    auto running = body(opened.value->held);
    if constexpr (std::is_void_v<A>) {
        co_await running;
        if (!guard) {
            handle.release();
            co_return Result<A>{};
        }
        close(*opened.value);
        co_return Result<A>{};
    } else {
        A value = co_await running;
        if (!guard) {
            handle.release();
            co_return value;
        }
        close(*opened.value);
        co_return value;
    }
}

} // namespace wyndlark
