#pragma once

#include "runtime/OneOf.h"

#include <QString>
#include <cstdint>

namespace wyndlark::helper {

// The cases of PmsetOutcome.
struct PmsetOutcomeCases {
    // pmset ran to its end; its collected output.
    struct Exited {
        std::int32_t status = 0;
        QString output;
        bool operator==(const Exited&) const = default;
    };
    // pmset could not be started; the launch error.
    struct CouldNotRun {
        QString description;
        bool operator==(const CouldNotRun&) const = default;
    };
    // pmset overran its time-out and was stopped, however it then ended.
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
};

// How one pmset run ended.
class PmsetOutcome
    : public runtime::OneOf<PmsetOutcomeCases::Exited, PmsetOutcomeCases::CouldNotRun,
                            PmsetOutcomeCases::TimedOut> {
public:
    using Exited = PmsetOutcomeCases::Exited;
    using CouldNotRun = PmsetOutcomeCases::CouldNotRun;
    using TimedOut = PmsetOutcomeCases::TimedOut;

    using OneOf::OneOf;
};

} // namespace wyndlark::helper
