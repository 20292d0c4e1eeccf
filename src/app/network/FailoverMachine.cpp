/*
 * Carries out the outage transitions. pathUnsatisfied opens an outage and schedules the first
 * retry. timerFired asks for a join and schedules the next retry from the backoff table.
 * pathSatisfied resets every field and reports the gap. It also formats outages for the log and
 * for people.
 */
#include "app/network/FailoverMachine.h"

#include "runtime/Text.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace wyndlark {

namespace {

// Halves away from zero.
qint64 wholeSeconds(runtime::Seconds gap) {
    // For example, 2.5 s becomes 3, and 2.4 s becomes 2.
    return static_cast<qint64>(std::llround(gap.count()));
}

} // namespace

std::vector<FailoverMachine::Output> FailoverMachine::pathUnsatisfied(runtime::WallTime now) {
    if (m_outageStart) {
        return {};
    }
    const runtime::Seconds first(kBackoff.front());
    m_outageStart = now;
    m_joins = 0;
    m_nextAttemptAt = now + first;
    return {ScheduleRetry{first}};
}

std::vector<FailoverMachine::Output> FailoverMachine::timerFired(runtime::WallTime now) {
    // A timer left over from an earlier outage, or one firing before the next attempt time, is
    // ignored.
    if (!m_outageStart || !m_nextAttemptAt || now < *m_nextAttemptAt) {
        return {};
    }
    ++m_joins;
    // The join count n picks kBackoff[min(n, 4) - 1]. Counting the first retry from
    // pathUnsatisfied, attempts are spaced 5, 5, 10, 20, 30, 30... seconds.
    const auto index = static_cast<std::size_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(m_joins, 1), kBackoff.size()) - 1);
    const runtime::Seconds delay(kBackoff.at(index));
    m_nextAttemptAt = now + delay;
    return {JoinHotspot{}, ScheduleRetry{delay}};
}

std::vector<FailoverMachine::Output> FailoverMachine::pathSatisfied(runtime::WallTime now) {
    if (!m_outageStart) {
        return {};
    }
    const runtime::WallTime start = *m_outageStart;
    *this = FailoverMachine();
    // A clock that moved backwards gives a gap of 0 instead of a negative one.
    return {Recovered{start, std::max(runtime::Seconds(0), runtime::Seconds(now - start))}};
}

QString FailoverMachine::logLine(runtime::WallTime start, runtime::WallTime end,
                                 runtime::Seconds gap) {
    const QString endText = text::iso8601(end);
    return endText + QStringLiteral(" outage start=") + text::iso8601(start) +
           QStringLiteral(" end=") + endText + QStringLiteral(" gap=") +
           QString::number(wholeSeconds(gap)) + u's';
}

QString FailoverMachine::humanGap(runtime::Seconds gap, const QLocale& locale) {
    const qint64 total = wholeSeconds(gap);
    // For example, 3725 s splits into 1, 2 and 5, giving "1h 2m 5s"; 3600 s gives just "1h".
    const qint64 units[] = {total / 3600, total / 60 % 60, total % 60};
    const char16_t symbols[] = {u'h', u'm', u's'};
    QStringList parts;
    for (std::size_t i = 0; i < std::size(units); ++i) {
        if (units[i] != 0) {
            parts << locale.toString(units[i]) + QChar(symbols[i]);
        }
    }
    // Without this, a gap under half a second would give an empty string.
    if (parts.isEmpty()) {
        parts << locale.toString(0) + u's';
    }
    return parts.join(u' ');
}

} // namespace wyndlark
