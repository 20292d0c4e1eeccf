#pragma once

#include "runtime/Clock.h"

namespace wyndlark {

// How a command runner stops a child that overran its time-out or was cancelled.
class StopPolicy {
public:
    enum class Kind {
        // SIGTERM and never SIGKILL: a child still running after the grace is handed to the
        // caller, because killing a root pmset midway could leave power settings half changed.
        terminateOnly,
        // SIGTERM, then SIGKILL 1.0 s later if it still runs.
        terminateThenKill,
    };

    [[nodiscard]] static StopPolicy terminateOnly(runtime::Seconds grace) {
        return StopPolicy(Kind::terminateOnly, grace);
    }
    [[nodiscard]] static StopPolicy terminateThenKill() {
        return StopPolicy(Kind::terminateThenKill, runtime::Seconds(0));
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The time after SIGTERM before a terminateOnly child counts as still running; 0 otherwise.
    [[nodiscard]] runtime::Seconds grace() const { return m_grace; }

    bool operator==(const StopPolicy&) const = default;

private:
    StopPolicy(Kind kind, runtime::Seconds grace)
        : m_kind(kind)
        , m_grace(grace) {}

    Kind m_kind;
    runtime::Seconds m_grace;
};

} // namespace wyndlark
