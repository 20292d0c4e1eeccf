#pragma once

#include "app/process/RecoveryLock.h"
#include "app/process/SignalProcessControl.h"
#include "app/session/SessionCore.h"
#include "app/state/JsonCodec.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/FakeHelperCoverage.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SessionFakes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark {

// GoogleTest shows a journal as its state.json.
inline void PrintTo(const RuntimeState& journal, std::ostream* os) {
    const auto encoded = JsonCodec<RuntimeState>::encode(journal, {});
    *os << (encoded ? json::writeDocument(encoded->toObject()).toStdString() : "<unencodable>");
}

} // namespace wyndlark

namespace wyndlark::testkit {

inline Paths pathsUnder(const QString& home) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("WYNDLARK_HOME"), home);
    return Paths::fromEnvironment(environment);
}

// The session manager's units over a temporary home, with a manual clock, the real recovery lock
// and store, and fakes for everything that would touch the machine. A second acquisition of the
// lock in this process stands for another process holding it.
class SessionHarness : public SessionFakes {
public:
    SessionHarness() { EXPECT_TRUE(paths.createDirectories().has_value()); }

    // Builds the units as a launch would, with `journal` read from state.json, which it writes
    // unless `writesJournal` is false.
    void build(RuntimeState journal = {}, Config config = {}) {
        core.reset();
        if (writesJournal) {
            EXPECT_TRUE(Store(paths).write(journal, file(Store::stateFileName)).has_value());
        }
        core = std::make_unique<SessionCore>(
            paths, collaborators(), clock, options(), std::move(journal), std::move(config),
            [this](PublishedState::Field field) { changes.push_back(field); },
            [this](EndReason reason) -> QCoro::Task<void> {
                ends.push_back(reason);
                co_return;
            },
            [this](EndReason reason, RecoveryLock::Held held) -> QCoro::Task<void> {
                EXPECT_FALSE(held.handle().isReleased());
                endsInTransaction.push_back(reason);
                if (runEndsInTransaction) {
                    auto ending = core->ending.performEnd(reason, std::move(held));
                    (void)co_await ending;
                }
            });
    }

    SessionOptions options() {
        SessionOptions options;
        options.bootSession = QStringLiteral("boot-A");
        options.clamshell = [this] { return lidClosed; };
        options.processLookup = [this](qint32 pid) {
            const auto found = processTable.find(pid);
            return found == processTable.end() ? ProcessLookup(ProcessLookup::Absent{})
                                               : found->second;
        };
        if (watchHelper) {
            options.helperCoverage.emplace(daemon, sudoers);
        }
        return options;
    }

    [[nodiscard]] QString file(const char* name) const {
        return QDir(paths.appSupport).filePath(QString::fromLatin1(name));
    }
    [[nodiscard]] RecoveryLock lock() const { return RecoveryLock::standard(paths); }
    // Takes the lock at once, as another process would; absent when it is held.
    [[nodiscard]] std::optional<RecoveryLockHandle> takeLock() const {
        auto acquired = finish(
            lock().acquire(runtime::Seconds(0), runtime::Seconds(0.05), runtime::Clock::live()));
        if (!acquired) {
            return std::nullopt;
        }
        return acquired->handle();
    }
    [[nodiscard]] bool lockIsFree() const {
        auto taken = takeLock();
        if (taken) {
            taken->release();
        }
        return taken.has_value();
    }
    [[nodiscard]] RuntimeState journalOnDisk() const {
        auto loaded = Store(paths).loadState();
        EXPECT_TRUE(loaded && *loaded);
        return loaded && *loaded ? **loaded : RuntimeState();
    }

    // Opens a transaction and collects its result while the test goes on.
    template <typename A>
    std::shared_ptr<std::optional<TransactionRunner::Result<A>>>
    open(QString name, std::optional<Deferred> owes, TransactionRunner::Body<A> body) {
        auto result = std::make_shared<std::optional<TransactionRunner::Result<A>>>();
        auto collecting = collect(core->runner.exclusive<A>(name, owes, std::move(body)), result);
        return result;
    }
    // Runs a transaction whose lock is free to its end.
    template <typename A>
    TransactionRunner::Result<A> run(QString name, std::optional<Deferred> owes,
                                     TransactionRunner::Body<A> body) {
        auto result = open<A>(std::move(name), std::move(owes), std::move(body));
        EXPECT_TRUE(pumpUntil([&] { return result->has_value(); }));
        return std::move(**result);
    }

    QTemporaryDir home;
    Paths paths = pathsUnder(home.path());
    runtime::ManualClock clock;
    FakeLoginItem daemon;
    FakeSudoersProbe sudoers;
    // The helper watch runs only when set before build().
    bool watchHelper = false;
    bool writesJournal = true;
    // An end that a unit runs inside its transaction is recorded, and also run when this is set.
    bool runEndsInTransaction = false;
    LogCapture log;
    std::map<qint32, ProcessLookup> processTable;
    // Whether the lid reads closed; absent: it cannot be read.
    std::optional<bool> lidClosed;
    std::vector<PublishedState::Field> changes;
    std::vector<EndReason> ends;
    std::vector<EndReason> endsInTransaction;
    std::unique_ptr<SessionCore> core;

private:
    template <typename T>
    static QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) {
        into->emplace(co_await task);
    }
};

// A real process standing in for a privileged command that outlived its transaction: it holds a
// copy of the recovery lock's descriptor, as a command the runner started would, and runs until
// the test lets it exit with a status (or for about 30 s at most).
class LockHoldingChild {
public:
    LockHoldingChild(const RecoveryLockHandle& lock, const QString& releaseFile)
        : m_releaseFile(releaseFile) {
        UniqueFd copy = lock.copyForChild();
        const int fd = copy.get();
        m_process.setChildProcessModifier([fd] { ::fcntl(fd, F_SETFD, 0); });
        m_process.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("i=0; while [ ! -s \"$0\" ] && [ $i -lt 600 ]; do sleep "
                                        "0.05; i=$((i+1)); done; exit \"$(cat \"$0\")\""),
                         releaseFile});
        EXPECT_TRUE(m_process.waitForStarted(5000));
        const auto pid = static_cast<qint32>(m_process.processId());
        const ProcessLookup lookup = SignalProcessControl::processTableState(pid);
        command = std::make_shared<UnfinishedCommand>(
            QStringLiteral("/usr/bin/pmset"),
            QStringList{QStringLiteral("-a"), QStringLiteral("disablesleep"), QStringLiteral("0")},
            pid, lookup.state() ? std::optional(lookup.state()->identity) : std::nullopt);
        QObject::connect(&m_process, &QProcess::finished,
                         [command = command](int status) { command->markExited(status); });
    }
    ~LockHoldingChild() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    LockHoldingChild(const LockHoldingChild&) = delete;
    LockHoldingChild& operator=(const LockHoldingChild&) = delete;

    void exit(int status) {
        QFile file(m_releaseFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(status));
    }

    std::shared_ptr<UnfinishedCommand> command;

private:
    QString m_releaseFile;
    QProcess m_process;
};

} // namespace wyndlark::testkit
