#pragma once

#include "app/session/model/EndReason.h"
#include "app/state/Config.h"

#include <QCoroTask>

namespace wyndlark {

// What the floor rules need of the session manager: whether a session runs, the settings,
// whether the Low Power Mode now on is ours, the Low Power Mode switch and the end of the
// session. Implemented over the session manager by whoever wires the rules. Main thread.
class FloorRuleSession {
public:
    virtual ~FloorRuleSession() = default;
    [[nodiscard]] virtual bool isActive() const = 0;
    [[nodiscard]] virtual Config config() const = 0;
    // The journal's claim that this system switched the Low Power Mode now on.
    [[nodiscard]] virtual bool lowPowerSetByUs() const = 0;
    // Switches Low Power Mode in its own transaction. The end ticket is read at this call, before
    // anything is awaited, so a switch-on queued before an end does nothing. True only when this
    // call switched it as asked; false when nothing was switched or the transaction was refused
    // (the manager reports which).
    [[nodiscard]] virtual QCoro::Task<bool> setLowPower(bool on) = 0;
    // Ends the session; its outcome is the manager's to report.
    [[nodiscard]] virtual QCoro::Task<void> end(EndReason reason) = 0;
};

} // namespace wyndlark
