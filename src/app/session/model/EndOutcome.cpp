/*
 * Builds the log text of an end outcome. description() hands a Describe visitor to visit, which
 * picks the overload for the case held. Each overload writes the case name, adding the payload as
 * "(label: value)" when the case carries one.
 */
#include "app/session/model/EndOutcome.h"

namespace wyndlark {

namespace {

struct Describe {
    QString operator()(const EndOutcome::Incomplete& outcome) const {
        // The bool is spelled out, so an armed agent reads "incomplete(agentArmed: true)".
        return QStringLiteral("incomplete(agentArmed: ") +
               (outcome.agentArmed ? QStringLiteral("true") : QStringLiteral("false")) +
               QLatin1Char(')');
    }
    QString operator()(const EndOutcome::PrivilegedCommandRunning& outcome) const {
        return QStringLiteral("privilegedCommandRunning(pid: ") + QString::number(outcome.pid) +
               QLatin1Char(')');
    }
    // Cases without a payload give only their bare name, with no parentheses.
    QString operator()(const EndOutcome::Restored&) const { return QStringLiteral("restored"); }
    QString operator()(const EndOutcome::Locked&) const { return QStringLiteral("locked"); }
    QString operator()(const EndOutcome::SessionRetained&) const {
        return QStringLiteral("sessionRetained");
    }
    QString operator()(const EndOutcome::JournalUnreadable&) const {
        return QStringLiteral("journalUnreadable");
    }
};

} // namespace

QString EndOutcome::description() const {
    return visit(Describe{});
}

} // namespace wyndlark
