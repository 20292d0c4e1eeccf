#pragma once

#include <QString>

namespace wyndlark {

// What the agent pins: the bundle whose recovery script it runs, and the code requirement that
// bundle must still satisfy when the agent fires.
struct BackstopTarget {
    QString bundle;
    QString requirement;

    bool operator==(const BackstopTarget&) const = default;
};

} // namespace wyndlark
