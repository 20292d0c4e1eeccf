#pragma once

#include <QCoroTask>
#include <QString>

namespace wyndlark {

// Whether the network Wi-Fi provides now is metered: its path is expensive. The settings use it
// to recognise a phone's hotspot. Every call is a fresh probe that shares nothing with another:
// a Wi-Fi path monitor of its own, on a thread of its own, answered by the monitor's first path
// report, which cancels it. No time-out: the monitor always reports the path it starts with.
class WiFiCost {
public:
    WiFiCost() = delete;

    // Never fails; an unsatisfied path (Wi-Fi off or not associated) is not metered, whatever the
    // cost of another interface. `root` is the platform root (platform::root() by default).
    [[nodiscard]] static QCoro::Task<bool> isMetered(QString root = {});
};

} // namespace wyndlark
