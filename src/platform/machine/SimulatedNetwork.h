#pragma once

#include <QString>

namespace wyndlark::platform {

// Drives the simulated machine's general network path, as unplugging it would.
struct SimulatedNetwork {
    [[nodiscard]] static bool setSatisfied(const QString& root, bool satisfied);
};

} // namespace wyndlark::platform
