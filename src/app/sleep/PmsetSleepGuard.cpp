#include "app/sleep/PmsetSleepGuard.h"

#include "platform/PlatformRoot.h"
#include "runtime/Sleep.h"

namespace wyndlark {

namespace {

const QString kPmsetG = QStringLiteral("pmset -g");
const QString kPmsetGCustom = QStringLiteral("pmset -g custom");

bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The output's lines, each trimmed of horizontal white space; blank lines dropped.
QStringList trimmedLines(const QString& output) {
    QStringList lines;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        while (start < end && isHorizontalSpace(output.at(start))) {
            ++start;
        }
        while (end > start && isHorizontalSpace(output.at(end - 1))) {
            --end;
        }
        if (end > start) {
            lines << output.mid(start, end - start);
        }
    };
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (isLineEnd(output.at(i))) {
            take(i);
            start = i + 1;
        }
    }
    take(output.size());
    return lines;
}

QStringList fieldsOf(const QString& line) {
    QStringList fields;
    QString field;
    for (const QChar c : line) {
        if (c == u' ' || c == u'\t') {
            if (!field.isEmpty()) {
                fields << std::exchange(field, {});
            }
        } else {
            field += c;
        }
    }
    if (!field.isEmpty()) {
        fields << field;
    }
    return fields;
}

} // namespace

PmsetSleepGuard::PmsetSleepGuard(QString sudo, QString pmset, double timeout, double stopGrace,
                                 double settle, SettleWait settleWait, CancellableCommand runner)
    : m_sudoPath(std::move(sudo))
    , m_pmsetPath(std::move(pmset))
    , m_commandTimeout(timeout)
    , m_grace(stopGrace)
    , m_settleDelay(settle)
    , m_settleWait(std::move(settleWait))
    , m_runner(std::move(runner)) {}

PmsetSleepGuard::SettleWait PmsetSleepGuard::liveSettleWait() {
    return [](double seconds, runtime::CancellationToken cancel) -> QCoro::Task<bool> {
        auto slept = runtime::sleep(runtime::Clock::live(), runtime::Seconds(seconds), cancel);
        co_return co_await slept;
    };
}

SleepGuarding::Result<void>
PmsetSleepGuard::setSleepDisabled(bool disabled, RecoveryLock::Held held,
                                  runtime::CancellationToken cancel) const {
    const QStringList arguments = {QStringLiteral("-a"), QStringLiteral("disablesleep"),
                                   disabled ? QStringLiteral("1") : QStringLiteral("0")};
    auto changed = sudoPmset(arguments, std::move(held), cancel);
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
    co_return readSleepDisabled(*output).value_or(false);
}

SleepGuarding::Result<void>
PmsetSleepGuard::setLowPowerMode(bool on, RecoveryLock::Held held,
                                 runtime::CancellationToken cancel) const {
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
    if (const auto on = parseLowPowerMode(result->standardOutput)) {
        co_return *on;
    }
    co_return std::unexpected(
        SleepGuardError{kPmsetGCustom, 0, lowPowerModeUnreadable(result->standardOutput)});
}

SleepGuarding::Result<void> PmsetSleepGuard::holdLease(runtime::WallTime) const {
    co_return {};
}

SleepGuarding::Result<void> PmsetSleepGuard::revertOrphanedLease(RecoveryLock::Held) const {
    co_return {};
}

SleepGuarding::Result<void> PmsetSleepGuard::sudoPmset(QStringList pmsetArguments,
                                                       RecoveryLock::Held held,
                                                       runtime::CancellationToken cancel) const {
    const QString display =
        QStringLiteral("sudo -n ") + m_pmsetPath + u' ' + pmsetArguments.join(u' ');
    QStringList arguments = {QStringLiteral("-n"), m_pmsetPath};
    arguments += pmsetArguments;
    // Never killed: a root pmset stopped midway could leave the power settings half changed.
    auto run =
        m_runner.run(platform::path(m_sudoPath), arguments, runtime::Seconds(m_commandTimeout),
                     StopPolicy::terminateOnly(runtime::Seconds(m_grace)), held.handle(), cancel);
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
    auto settled = m_settleWait(m_settleDelay, cancel);
    co_await settled;
    auto read = pmsetG(cancel);
    const auto output = co_await read;
    if (!output) {
        co_return std::unexpected(output.error());
    }
    const auto disabled = readSleepDisabled(*output);
    if (!disabled) {
        co_return std::unexpected(SleepGuardError{
            kPmsetG, 0,
            QStringLiteral("no SleepDisabled line reading 0 or 1, so `pmset -a disablesleep 1` "
                           "could not be read back")});
    }
    if (!*disabled) {
        co_return std::unexpected(SleepDisableRevertedError{m_settleDelay});
    }
    co_return {};
}

QCoro::Task<std::expected<ShellResult, CommandError>>
PmsetSleepGuard::runPmset(QStringList arguments, runtime::CancellationToken cancel) const {
    auto run = m_runner.run(platform::path(m_pmsetPath), std::move(arguments),
                            runtime::Seconds(m_commandTimeout), StopPolicy::terminateThenKill(),
                            std::nullopt, cancel);
    co_return co_await run;
}

std::optional<bool> PmsetSleepGuard::readSleepDisabled(const QString& output) {
    static const QString key = QStringLiteral("SleepDisabled");
    for (const QString& line : trimmedLines(output)) {
        if (!line.startsWith(key)) {
            continue;
        }
        const QStringList fields = fieldsOf(line);
        if (fields.size() < 2 || fields.at(0) != key) {
            continue;
        }
        if (fields.at(1) == u"1") {
            return true;
        }
        if (fields.at(1) == u"0") {
            return false;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::pair<QString, QString>>
PmsetSleepGuard::lowPowerModeLine(const QString& output) {
    static const QString lowPowerMode = QStringLiteral("lowpowermode");
    static const QString powerMode = QStringLiteral("powermode");
    bool inBattery = false;
    std::optional<QString> lowPowerModeValue;
    std::optional<QString> powerModeValue;
    for (const QString& line : trimmedLines(output)) {
        if (line.endsWith(u':')) {
            inBattery = line == u"Battery Power:";
            continue;
        }
        if (!inBattery) {
            continue;
        }
        const QStringList fields = fieldsOf(line);
        if (fields.isEmpty()) {
            continue;
        }
        const QString value = fields.size() > 1 ? fields.at(1) : QString();
        if (fields.at(0) == lowPowerMode && !lowPowerModeValue) {
            lowPowerModeValue = value;
        } else if (fields.at(0) == powerMode && !powerModeValue) {
            powerModeValue = value;
        }
    }
    if (lowPowerModeValue) {
        return std::pair{lowPowerMode, *lowPowerModeValue};
    }
    if (powerModeValue) {
        return std::pair{powerMode, *powerModeValue};
    }
    return std::nullopt;
}

std::optional<bool> PmsetSleepGuard::parseLowPowerMode(const QString& output) {
    const auto line = lowPowerModeLine(output);
    if (!line) {
        return std::nullopt;
    }
    if (line->second == u"1") {
        return true;
    }
    if (line->second == u"0") {
        return false;
    }
    return std::nullopt;
}

QString PmsetSleepGuard::lowPowerModeUnreadable(const QString& output) {
    const auto line = lowPowerModeLine(output);
    if (!line) {
        return QStringLiteral("no lowpowermode or powermode line under Battery Power");
    }
    const auto& [key, value] = *line;
    if (key == u"powermode" && value == u"2") {
        return QStringLiteral(
            "powermode 2 under Battery Power is High Power, not Low Power Mode on or off");
    }
    return key + QStringLiteral(" under Battery Power has ") +
           (value.isEmpty() ? QStringLiteral("no value") : QStringLiteral("value ") + value) +
           QStringLiteral(", not 0 or 1");
}

} // namespace wyndlark
