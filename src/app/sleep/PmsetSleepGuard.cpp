/*
 * Implements SleepGuarding on top of pmset. Changes go through sudoPmset, which runs `sudo -n
 * pmset ...`, passes the held lock's handle to the runner, and stops the child only by SIGTERM.
 * Readings go through runPmset, which runs pmset directly without a lock and may kill it. A
 * non-zero exit becomes a SleepGuardError carrying pmset's error output, and PmsetOutput does the
 * parsing. Disabling sleep is followed by verifyDisabledHolds, which waits the settle delay on the
 * clock and reads SleepDisabled back. Both lease calls do nothing.
 */
#include "app/sleep/PmsetSleepGuard.h"

#include "app/sleep/PmsetOutput.h"
#include "platform/PlatformRoot.h"
#include "runtime/Sleep.h"

namespace wyndlark {

namespace {

const QString kPmsetG = QStringLiteral("pmset -g");
const QString kPmsetGCustom = QStringLiteral("pmset -g custom");

} // namespace

PmsetSleepGuard::PmsetSleepGuard(QString sudo, QString pmset, runtime::Seconds timeout,
                                 runtime::Seconds stopGrace, runtime::Seconds settle,
                                 runtime::Clock& clock, const CommandRunning& runner)
    : m_sudoPath(std::move(sudo))
    , m_pmsetPath(std::move(pmset))
    , m_commandTimeout(timeout)
    , m_grace(stopGrace)
    , m_settleDelay(settle)
    , m_clock(clock)
    , m_runner(runner) {}

SleepGuarding::Result<void>
PmsetSleepGuard::setSleepDisabled(bool disabled, RecoveryLock::Held held,
                                  runtime::CancellationToken cancel) const {
    // -a applies the setting to every power source, unlike the -b used for Low Power Mode.
    const QStringList arguments = {QStringLiteral("-a"), QStringLiteral("disablesleep"),
                                   disabled ? QStringLiteral("1") : QStringLiteral("0")};
    auto changed = sudoPmset(arguments, std::move(held), cancel);
    // Only a successful disable is read back. A failed change, or allowing sleep again, returns at
    // once, so setSleepDisabled(false, ...) runs one command.
    if (auto result = co_await changed; !result || !disabled) {
        co_return result;
    }
    auto verified = verifyDisabledHolds(cancel);
    co_return co_await verified;
}

SleepGuarding::Result<bool>
PmsetSleepGuard::isSleepDisabled(runtime::CancellationToken cancel) const {
    auto read = pmsetG(cancel);
    const auto output = co_await read;
    if (!output) {
        co_return std::unexpected(output.error());
    }
    // A missing or unreadable SleepDisabled line reads as false here, whereas verifyDisabledHolds
    // treats the same answer as an error.
    co_return PmsetOutput::sleepDisabled(*output).value_or(false);
}

SleepGuarding::Result<void>
PmsetSleepGuard::setLowPowerMode(bool on, RecoveryLock::Held held,
                                 runtime::CancellationToken cancel) const {
    // -b sets Low Power Mode for battery power only, and no read-back follows.
    const QStringList arguments = {QStringLiteral("-b"), QStringLiteral("lowpowermode"),
                                   on ? QStringLiteral("1") : QStringLiteral("0")};
    auto changed = sudoPmset(arguments, std::move(held), cancel);
    co_return co_await changed;
}

SleepGuarding::Result<bool>
PmsetSleepGuard::isLowPowerModeOn(runtime::CancellationToken cancel) const {
    auto run = runPmset({QStringLiteral("-g"), QStringLiteral("custom")}, cancel);
    const auto result = co_await run;
    if (!result) {
        co_return std::unexpected(result.error());
    }
    if (result->status != 0) {
        co_return std::unexpected(
            SleepGuardError{kPmsetGCustom, result->status, result->standardError});
    }
    const auto on = PmsetOutput::lowPowerMode(result->standardOutput);
    if (!on) {
        // Status 0 marks a command that ran but whose answer could not be read; the parser's
        // reason becomes the error text.
        co_return std::unexpected(SleepGuardError{kPmsetGCustom, 0, on.error()});
    }
    co_return *on;
}

// Leases belong to the helper daemon, so both lease calls succeed at once and run nothing.
SleepGuarding::Result<void> PmsetSleepGuard::holdLease(runtime::WallTime) const {
    co_return {};
}

SleepGuarding::Result<void> PmsetSleepGuard::revertOrphanedLease(RecoveryLock::Held) const {
    co_return {};
}

SleepGuarding::Result<void> PmsetSleepGuard::sudoPmset(QStringList pmsetArguments,
                                                       RecoveryLock::Held held,
                                                       runtime::CancellationToken cancel) const {
    // The text used in errors names pmset by its configured path, for example "sudo -n
    // /usr/bin/pmset -a disablesleep 1".
    const QString display =
        QStringLiteral("sudo -n ") + m_pmsetPath + u' ' + pmsetArguments.join(u' ');
    // -n makes sudo fail instead of prompting when no rule lets pmset run without a password. That
    // refusal comes back as a non-zero status with sudo's message.
    QStringList arguments = {QStringLiteral("-n"), m_pmsetPath};
    arguments += pmsetArguments;
    // Never killed: a root pmset stopped midway could leave the power settings half changed.
    auto run = m_runner.run(platform::path(m_sudoPath), arguments, m_commandTimeout,
                            StopPolicy::terminateOnly(m_grace), held.handle(), cancel);
    const auto result = co_await run;
    if (!result) {
        co_return std::unexpected(result.error());
    }
    if (result->status != 0) {
        co_return std::unexpected(SleepGuardError{display, result->status, result->standardError});
    }
    co_return {};
}

SleepGuarding::Result<QString> PmsetSleepGuard::pmsetG(runtime::CancellationToken cancel) const {
    auto run = runPmset({QStringLiteral("-g")}, cancel);
    const auto result = co_await run;
    if (!result) {
        co_return std::unexpected(result.error());
    }
    if (result->status != 0) {
        co_return std::unexpected(SleepGuardError{kPmsetG, result->status, result->standardError});
    }
    co_return result->standardOutput;
}

SleepGuarding::Result<void>
PmsetSleepGuard::verifyDisabledHolds(runtime::CancellationToken cancel) const {
    // A wait ended by `cancel` needs no error of its own: the runner then refuses to start pmset
    // and reports the cancellation.
    auto settled = runtime::sleep(m_clock, m_settleDelay, cancel);
    co_await settled;
    auto read = pmsetG(cancel);
    const auto output = co_await read;
    if (!output) {
        co_return std::unexpected(output.error());
    }
    const auto disabled = PmsetOutput::sleepDisabled(*output);
    // An unreadable answer is an error here, because the disable cannot be confirmed without a 0
    // or 1.
    if (!disabled) {
        co_return std::unexpected(SleepGuardError{
            kPmsetG, 0,
            QStringLiteral("no SleepDisabled line reading 0 or 1, so `pmset -a disablesleep 1` "
                           "could not be read back")});
    }
    // Reading 0 after the wait means the setting was reset. The error carries the settle delay so
    // its message can name it.
    if (!*disabled) {
        co_return std::unexpected(SleepDisableRevertedError{m_settleDelay});
    }
    co_return {};
}

CommandRunning::Result PmsetSleepGuard::runPmset(QStringList arguments,
                                                 runtime::CancellationToken cancel) const {
    // Unprivileged readings pass no lock handle, and they may be killed if SIGTERM does not end
    // them.
    auto run = m_runner.run(platform::path(m_pmsetPath), std::move(arguments), m_commandTimeout,
                            StopPolicy::terminateThenKill(), std::nullopt, cancel);
    co_return co_await run;
}

} // namespace wyndlark
