#pragma once

#include "app/process/ProcessSignalState.h"

#include <cstdint>
#include <utility>
#include <variant>

namespace wyndlark {

// The answer of a look-up of one pid in the process table.
class ProcessLookup {
public:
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

    using Value = std::variant<Present, Unreadable, Absent>;

    ProcessLookup(Present present)
        : m_value(std::move(present)) {}
    ProcessLookup(Unreadable unreadable)
        : m_value(unreadable) {}
    ProcessLookup(Absent absent)
        : m_value(absent) {}

    [[nodiscard]] const Value& value() const { return m_value; }

    // The answer when it is of that kind, else null.
    template <typename E>
    [[nodiscard]] const E* as() const {
        return std::get_if<E>(&m_value);
    }

    // The process as the table shows it, when present; else null.
    [[nodiscard]] const ProcessSignalState* state() const {
        const Present* present = as<Present>();
        return present != nullptr ? &present->state : nullptr;
    }

    friend bool operator==(const ProcessLookup&, const ProcessLookup&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
