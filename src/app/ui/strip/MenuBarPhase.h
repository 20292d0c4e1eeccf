#pragma once

#include "runtime/OneOf.h"

#include <QMetaType>

namespace wyndlark::ui {

// What committing the typed duration does: start a session, or extend the running one.
enum class EntryMode { start, extend };

// The boxes are open for typing.
struct PhaseEntering {
    EntryMode mode = EntryMode::start;
    bool operator==(const PhaseEntering&) const = default;
};
// No session: the strip shows only the mark.
struct PhaseIdle {
    bool operator==(const PhaseIdle&) const = default;
};
// A start (or an extend with no session) was committed and the session is not confirmed yet.
struct PhaseStarting {
    bool operator==(const PhaseStarting&) const = default;
};
// A session is active.
struct PhaseRunning {
    bool operator==(const PhaseRunning&) const = default;
};

// What the menu-bar strip is doing. Entering to start and entering to extend are different
// phases.
class MenuBarPhase : public runtime::OneOf<PhaseEntering, PhaseIdle, PhaseStarting, PhaseRunning> {
public:
    using OneOf::OneOf;
    MenuBarPhase()
        : OneOf(PhaseIdle{}) {}

    // The mode while entering, else null.
    [[nodiscard]] const EntryMode* enteringMode() const {
        const auto* entering = as<PhaseEntering>();
        return entering ? &entering->mode : nullptr;
    }
};

} // namespace wyndlark::ui

Q_DECLARE_METATYPE(wyndlark::ui::MenuBarPhase)
