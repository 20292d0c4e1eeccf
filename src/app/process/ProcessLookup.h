#pragma once

#include "app/process/ProcessSignalState.h"
#include "runtime/OneOf.h"

#include <cstdint>
#include <utility>

namespace wyndlark {

// The cases of ProcessLookup.
struct ProcessLookupCases {
    struct Present {
        ProcessSignalState state;
        friend bool operator==(const Present&, const Present&) = default;
    };
    // The table could not be read; `errorNumber` says why.
    struct Unreadable {
        std::int32_t errorNumber = 0;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    // No such process.
    struct Absent {
        friend bool operator==(const Absent&, const Absent&) = default;
    };
};

// The answer of a look-up of one pid in the process table.
class ProcessLookup
    : public runtime::OneOf<ProcessLookupCases::Present, ProcessLookupCases::Unreadable,
                            ProcessLookupCases::Absent> {
public:
    using Present = ProcessLookupCases::Present;
    using Unreadable = ProcessLookupCases::Unreadable;
    using Absent = ProcessLookupCases::Absent;

    using OneOf::OneOf;

    // The process as the table shows it, when present; else null.
    [[nodiscard]] const ProcessSignalState* state() const {
        const Present* present = as<Present>();
        return present != nullptr ? &present->state : nullptr;
    }
};

} // namespace wyndlark
