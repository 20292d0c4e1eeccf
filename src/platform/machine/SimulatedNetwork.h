#pragma once

#include <QString>

namespace wyndlark::platform {

// Drives the simulated machine's wired link, as plugging or unplugging a cable would.
struct SimulatedNetwork {
    [[nodiscard]] static bool setWiredLink(const QString& root, bool up);
};

} // namespace wyndlark::platform
