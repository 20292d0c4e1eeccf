#pragma once

#include "app/process/CancellableCommand.h"
#include "app/sleep/SleepGuarding.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace wyndlark {

// Changes sleep and Low Power Mode with `sudo -n pmset`, which works only where the user installed
// the sudoers rule that lets pmset run without a password, and reads them with pmset directly. A
// privileged change gets a copy of the recovery lock as its standard input, so the lock stays
// held for as long as the child lives, even past its time-out (it is never killed). Every disable
// of sleep is read back after a settle delay. A plain value with no state between calls.
class PmsetSleepGuard final : public SleepGuarding {
public:
    // Waits the given seconds; false when `cancel` ended the wait early.
    using SettleWait = std::function<QCoro::Task<bool>(double seconds, runtime::CancellationToken)>;

    // `sudo` and `pmset` are system paths ("/usr/bin/sudo"), resolved through the platform root
    // when run; pmset's is also what sudo is asked to run. `timeout` bounds every command;
    // `stopGrace` is how long a stopped privileged change may take to end after SIGTERM before it
    // is reported as still running; `settle` is the delay before the read-back.
    PmsetSleepGuard(QString sudo, QString pmset, double timeout, double stopGrace, double settle,
                    SettleWait settleWait = liveSettleWait(), CancellableCommand runner = {});

    [[nodiscard]] Result<void> setSleepDisabled(bool disabled, RecoveryLock::Held held,
                                                runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<bool> isSleepDisabled(runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<void> setLowPowerMode(bool on, RecoveryLock::Held held,
                                               runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<bool> isLowPowerModeOn(runtime::CancellationToken cancel) const override;
    // The lease belongs to the helper daemon: nothing to do here.
    [[nodiscard]] Result<void> holdLease(runtime::WallTime until) const override;
    [[nodiscard]] Result<void> revertOrphanedLease(RecoveryLock::Held held) const override;

    // `sudo -n <pmset> <arguments>` holding the transaction's lock. Any exit status but 0 fails
    // with its error output.
    [[nodiscard]] Result<void> sudoPmset(QStringList pmsetArguments, RecoveryLock::Held held,
                                         runtime::CancellationToken cancel) const;
    // The output of `pmset -g`.
    [[nodiscard]] Result<QString> pmsetG(runtime::CancellationToken cancel) const;
    // Waits the settle delay, then requires `pmset -g` to read SleepDisabled 1.
    [[nodiscard]] Result<void> verifyDisabledHolds(runtime::CancellationToken cancel) const;

    // Readings of pmset's output. Lines end at any of U+000A to U+000D, U+0085, U+2028, U+2029.
    // SleepDisabled from `pmset -g`: absent when no line has it with 0 or 1.
    [[nodiscard]] static std::optional<bool> readSleepDisabled(const QString& output);
    // The key and value of the first lowpowermode line, else of the first powermode line, in the
    // Battery Power section of `pmset -g custom`.
    [[nodiscard]] static std::optional<std::pair<QString, QString>>
    lowPowerModeLine(const QString& output);
    // Low Power Mode from `pmset -g custom`: absent unless its value is 0 or 1.
    [[nodiscard]] static std::optional<bool> parseLowPowerMode(const QString& output);
    // Why `pmset -g custom` output gives no Low Power Mode reading.
    [[nodiscard]] static QString lowPowerModeUnreadable(const QString& output);

    // Waits on the live monotonic clock.
    [[nodiscard]] static SettleWait liveSettleWait();

    [[nodiscard]] const QString& sudoPath() const { return m_sudoPath; }
    [[nodiscard]] const QString& pmsetPath() const { return m_pmsetPath; }
    [[nodiscard]] double commandTimeout() const { return m_commandTimeout; }
    [[nodiscard]] double grace() const { return m_grace; }
    [[nodiscard]] double settleDelay() const { return m_settleDelay; }

private:
    // pmset itself, unprivileged, killed if it overruns.
    [[nodiscard]] QCoro::Task<std::expected<ShellResult, CommandError>>
    runPmset(QStringList arguments, runtime::CancellationToken cancel) const;

    QString m_sudoPath;
    QString m_pmsetPath;
    double m_commandTimeout;
    double m_grace;
    double m_settleDelay;
    SettleWait m_settleWait;
    CancellableCommand m_runner;
};

} // namespace wyndlark
