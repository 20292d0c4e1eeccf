#pragma once

#include <QString>

namespace wyndlark::platform {

// Where the running application's bundle is, as the system's main bundle reports it: the
// "<name>.app" folder when the executable lies in its Contents/MacOS, else the executable's own
// folder (a tool that is not bundled).
struct MainBundle {
    [[nodiscard]] static QString path();
    // The same for an executable at `executable`.
    [[nodiscard]] static QString pathFor(const QString& executable);
};

} // namespace wyndlark::platform
