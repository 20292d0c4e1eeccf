#pragma once

#include "app/power/BatteryStatus.h"
#include "app/power/FloorRuleSession.h"
#include "app/power/FloorRules.h"
#include "platform/ProcessThermalState.h"
#include "runtime/CancellationToken.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace wyndlark {

class Notifying;
class PhoneAlerting;

// Whether the next drop below the Low Power Mode floor raises the battery-low phone alert.
struct BatteryCrossing {
    bool armed = true;
};

// Carries out the floor rules for one session: switches Low Power Mode on and off, ends the
// session, and raises the phone alerts and notifications that go with them. Built at a session's
// start; copies share the crossing and the cause of our Low Power Mode. Runs are made one after
// the other by the owner, never two at once. Main thread.
class FloorRuleDriver {
public:
    // The session is held weakly: once it is gone a run does nothing. Without `alerts` no phone
    // alert is raised.
    FloorRuleDriver(std::weak_ptr<FloorRuleSession> session, Notifying& notifier,
                    std::shared_ptr<PhoneAlerting> alerts);

    // Weighs the rules for one reading of the machine and acts on them. Never fails; a refused
    // switch is left for the next run. Stops once the session ends or `token` is cancelled.
    [[nodiscard]] QCoro::Task<void> run(BatteryStatus battery, bool isCharging,
                                        platform::ThermalState thermal, bool lidClosed,
                                        runtime::CancellationToken token = {});

private:
    struct Shared {
        BatteryCrossing crossing;
        // Why our Low Power Mode is on; none when no cause is known.
        std::optional<FloorRules::LowPowerCause> lastCause;
    };

    // The session while it is still running and the run is not cancelled.
    [[nodiscard]] std::shared_ptr<FloorRuleSession>
    running(const runtime::CancellationToken& token) const;
    void updateCrossing(const BatteryStatus& battery, bool isCharging, const Config& config,
                        bool ending);

    std::weak_ptr<FloorRuleSession> m_session;
    Notifying& m_notifier;
    std::shared_ptr<PhoneAlerting> m_alerts;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace wyndlark
