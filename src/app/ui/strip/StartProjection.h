#pragma once

#include "app/session/SessionMath.h"
#include "runtime/Clock.h"

#include <QMetaType>
#include <optional>

namespace wyndlark::ui {

// The projected end of a start that the session manager has not confirmed yet, and the layout its
// countdown is written in.
struct StartProjection {
    runtime::WallTime endsAt;
    CountdownShape shape = CountdownShape::minutes;

    bool operator==(const StartProjection&) const = default;
};

using OptionalStartProjection = std::optional<StartProjection>;

} // namespace wyndlark::ui

Q_DECLARE_METATYPE(wyndlark::ui::OptionalStartProjection)
