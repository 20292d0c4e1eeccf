#pragma once

#include "runtime/OneOf.h"

#include <QtGlobal>

namespace wyndlark {

// The cases of BatteryStatus.
struct BatteryStatusCases {
    // Rounded to the nearest whole percent; not clamped, so a battery may read above 100.
    struct Percent {
        qint64 value = 0;
        bool operator==(const Percent&) const = default;
    };
    // `misses` counts consecutive unreadable readings: 1 or 2.
    struct Unreadable {
        int misses = 1;
        bool operator==(const Unreadable&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
};

// A battery reading: the charge in percent, a battery whose charge cannot be read (with the count
// of such readings in a row), or no battery at all.
class BatteryStatus
    : public runtime::OneOf<BatteryStatusCases::Percent, BatteryStatusCases::Unreadable,
                            BatteryStatusCases::None> {
public:
    using Percent = BatteryStatusCases::Percent;
    using Unreadable = BatteryStatusCases::Unreadable;
    using None = BatteryStatusCases::None;

    using OneOf::OneOf;
};

} // namespace wyndlark
