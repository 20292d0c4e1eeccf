#pragma once

#include "app/process/ProcessSignalState.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace wyndlark {

// The answer of a look-up of one pid in the process table.
class ProcessLookup {
public:
    enum class Kind { present, unreadable, absent };

    [[nodiscard]] static ProcessLookup present(ProcessSignalState state) {
        return ProcessLookup(Kind::present, std::move(state), 0);
    }
    // The table could not be read; `errorNumber` says why.
    [[nodiscard]] static ProcessLookup unreadable(std::int32_t errorNumber) {
        return ProcessLookup(Kind::unreadable, std::nullopt, errorNumber);
    }
    // No such process.
    [[nodiscard]] static ProcessLookup absent() {
        return ProcessLookup(Kind::absent, std::nullopt, 0);
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // Set only when present.
    [[nodiscard]] const std::optional<ProcessSignalState>& state() const { return m_state; }
    // Set only when unreadable.
    [[nodiscard]] std::int32_t errorNumber() const { return m_errorNumber; }

    bool operator==(const ProcessLookup&) const = default;

private:
    ProcessLookup(Kind kind, std::optional<ProcessSignalState> state, std::int32_t errorNumber)
        : m_kind(kind)
        , m_state(std::move(state))
        , m_errorNumber(errorNumber) {}

    Kind m_kind;
    std::optional<ProcessSignalState> m_state;
    std::int32_t m_errorNumber;
};

} // namespace wyndlark
