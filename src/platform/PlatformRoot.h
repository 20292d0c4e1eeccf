#pragma once

#include <QString>

// The simulated machine: one folder laid out like the system paths the program names.
namespace wyndlark::platform {

// WYNDLARK_PLATFORM_ROOT when set and not empty, else the build's default root.
[[nodiscard]] QString root();

// A system path ("/usr/bin/pmset") as it lies under the platform root. Paths in the user's home
// do not go through here.
[[nodiscard]] QString path(const QString& systemPath);

// The platform root of an executable installed in it at `systemPath` (for example a stand-in
// command at "<root>/usr/bin/pmset" passes "/usr/bin/pmset"): the stand-ins find their machine
// from their own location, because their callers may wipe the environment. Empty when
// `executable` does not end with `systemPath`.
[[nodiscard]] QString rootOfInstalled(const QString& executable, const QString& systemPath);

} // namespace wyndlark::platform
