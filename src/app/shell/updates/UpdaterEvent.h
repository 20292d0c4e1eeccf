#pragma once

#include "runtime/OneOf.h"

#include <QString>

namespace wyndlark {

// An update was downloaded and checked and waits to install; its display version.
struct UpdateReady {
    QString version;
    bool operator==(const UpdateReady&) const = default;
};

// A check cycle ended; whether an update waits now (not whether this cycle found one).
struct UpdateCycleFinished {
    bool foundUpdate = false;
    bool operator==(const UpdateCycleFinished&) const = default;
};

// An update the application quit for was not installed (the installer refused it or failed, and
// relaunched this build); its display version. Reported once, at the launch that follows.
struct UpdateNotInstalled {
    QString version;
    bool operator==(const UpdateNotInstalled&) const = default;
};

// What the updater reports to the update coordinator.
class UpdaterEvent : public runtime::OneOf<UpdateReady, UpdateCycleFinished, UpdateNotInstalled> {
public:
    using OneOf::OneOf;
};

} // namespace wyndlark
