/*
 * Turns one reading of battery, charging, heat and lid into the actions FloorRules picks and
 * carries them out on the session, which it holds weakly and re-locks through running() before
 * each step and after each await. A record shared by every copy keeps whether the battery-low
 * alert is armed and why our Low Power Mode is on; that cause later decides whether switching it
 * off is only logged or also notified. An end raises its phone alert before the end is awaited,
 * and it holds back the battery-low alert of the same run.
 */
#include "app/power/FloorRuleDriver.h"

#include "app/alerts/PhoneAlerting.h"
#include "app/session/Notifying.h"
#include "runtime/Log.h"

#include <algorithm>
#include <utility>

namespace wyndlark {

namespace {

using Action = FloorRules::Action;
using LowPowerCause = FloorRules::LowPowerCause;

const QString kOnTitle = QStringLiteral("Low Power Mode on");
const QString kOffTitle = QStringLiteral("Low Power Mode off");

// The phone alert that tells of a session ended for `reason`; none for the reasons the user
// needs no message about.
std::optional<PhoneAlertKind> alertKind(EndReason reason) {
    switch (reason) {
    case EndReason::batteryFloor:
    case EndReason::batteryUnreadable:
        return PhoneAlertKind::sessionEndedBattery;
    case EndReason::thermalCritical:
        return PhoneAlertKind::sessionEndedThermal;
    case EndReason::recoveryUnavailable:
        return PhoneAlertKind::sessionEndedError;
    default:
        return std::nullopt;
    }
}

// Only a percentage carries a number for the alert; an unreadable or absent battery gives none.
std::optional<int> alertPercent(const BatteryStatus& battery) {
    if (const auto* percent = battery.as<BatteryStatus::Percent>()) {
        return static_cast<int>(percent->value);
    }
    return std::nullopt;
}

} // namespace

FloorRuleDriver::FloorRuleDriver(std::weak_ptr<FloorRuleSession> session, Notifying& notifier,
                                 std::shared_ptr<PhoneAlerting> alerts)
    : m_session(std::move(session))
    , m_notifier(notifier)
    , m_alerts(std::move(alerts)) {}

// Locks the weak session anew on each call, so a run resuming after an await sees whether the
// session ended or the token was cancelled in the meantime.
std::shared_ptr<FloorRuleSession>
FloorRuleDriver::running(const runtime::CancellationToken& token) const {
    auto session = m_session.lock();
    if (!session || !session->isActive() || token.isCancelled()) {
        return nullptr;
    }
    return session;
}

// Edge-triggered: a drop below the floor alerts once, then stays quiet until a reading rearms it.
// With a floor of 20 and readings 25, 19, 18, 21, 17 on battery, the alert fires at 19 and at 17
// only.
void FloorRuleDriver::updateCrossing(const BatteryStatus& battery, bool isCharging,
                                     const Config& config, bool ending) {
    // Only a percentage tells whether the battery crossed the floor.
    const auto* percent = battery.as<BatteryStatus::Percent>();
    if (!percent) {
        return;
    }
    // Shared by every copy of this driver, so a copy made later keeps the armed state.
    BatteryCrossing& crossing = m_shared->crossing;
    // A floor below 1 turns the rule off, and charging or a reading at the floor counts as back
    // above it; each of these rearms.
    if (config.lowPowerFloor < 1 || isCharging || percent->value >= config.lowPowerFloor) {
        crossing.armed = true;
        return;
    }
    if (!crossing.armed) {
        return;
    }
    crossing.armed = false;
    // The end's own alert says more; two messages at once would only repeat it.
    if (!ending && m_alerts) {
        m_alerts->raise(PhoneAlertKind::batteryLow, static_cast<int>(percent->value));
    }
}

QCoro::Task<void> FloorRuleDriver::run(BatteryStatus battery, bool isCharging,
                                       platform::ThermalState thermal, bool lidClosed,
                                       runtime::CancellationToken token) {
    std::shared_ptr<FloorRuleSession> session = running(token);
    if (!session) {
        co_return;
    }
    // One snapshot of the settings for the whole run; the notification text below uses this floor
    // even if the settings change during an await.
    const Config config = session->config();
    const bool ours = session->lowPowerSetByUs();
    const std::vector<Action> actions =
        FloorRules::actions(battery, isCharging, thermal, lidClosed, config, ours);

    // Worked out before the crossing is updated, so that an end in this run holds back the
    // battery-low alert.
    const bool ending = std::ranges::any_of(
        actions, [](const Action& action) { return action.is<Action::EndSession>(); });
    updateCrossing(battery, isCharging, config, ending);

    // While the Low Power Mode is ours, the current cause replaces the stored one, so that a later
    // switch-off logs rather than notifies if the lid was the last reason; with no cause now the
    // stored one is kept.
    if (ours) {
        if (const auto cause =
                FloorRules::causeNow(battery, isCharging, thermal, lidClosed, config)) {
            m_shared->lastCause = cause;
        }
    }
    // Held only across the calls below, never between runs.
    session.reset();

    for (const Action& action : actions) {
        // Checked again before every action, since the previous one may have awaited.
        session = running(token);
        if (!session) {
            co_return;
        }
        if (const auto* enable = action.as<Action::EnableLowPower>()) {
            auto switching = session->setLowPower(true);
            const bool switched = co_await switching;
            // A refused or no-op switch leaves the stored cause as it was and goes on with the
            // next action; the next run asks again.
            if (!switched) {
                continue;
            }
            // Stored before the running check, so the cause stays right even when the run stops
            // straight after the switch.
            m_shared->lastCause = enable->cause;
            if (!running(token)) {
                co_return;
            }
            switch (enable->cause) {
            case LowPowerCause::battery:
                // Only a percentage reading gives the battery cause.
                m_notifier.post(kOnTitle,
                                QStringLiteral("Battery at ") +
                                    QString::number(battery.as<BatteryStatus::Percent>()->value) +
                                    QStringLiteral("%, below the ") +
                                    QString::number(config.lowPowerFloor) +
                                    QStringLiteral("% floor."));
                break;
            case LowPowerCause::thermal:
                m_notifier.post(
                    kOnTitle,
                    QStringLiteral(
                        "Thermal state is serious. Low Power Mode is on until it cools down."));
                break;
            case LowPowerCause::lid:
                // A closed lid is only logged; no notification is posted.
                Log::info(QStringLiteral("low power mode on (lid closed)"));
                break;
            }
        } else if (action.is<Action::DisableLowPower>()) {
            auto switching = session->setLowPower(false);
            const bool switched = co_await switching;
            if (!switched) {
                continue;
            }
            // Clears the cause, whichever way the run goes on; the old cause chooses between a log
            // line for the lid and a notification for the others, unknown included.
            const auto oldCause = std::exchange(m_shared->lastCause, std::nullopt);
            if (!running(token)) {
                co_return;
            }
            if (oldCause == LowPowerCause::lid) {
                Log::info(QStringLiteral("low power mode off (lid opened)"));
            } else {
                m_notifier.post(kOffTitle, isCharging ? QStringLiteral("Charger connected.")
                                                      : QStringLiteral("Back above the floor."));
            }
        } else if (const auto* end = action.as<Action::EndSession>()) {
            // Raised before the end is awaited, so the alert goes out even if the session is gone
            // afterwards.
            if (const auto kind = alertKind(end->reason); kind && m_alerts) {
                m_alerts->raise(*kind, alertPercent(battery));
            }
            auto ending = session->end(end->reason);
            co_await ending;
            if (!running(token)) {
                co_return;
            }
        }
        // Released before the next action so no reference is kept while it waits.
        session.reset();
    }
}

} // namespace wyndlark
