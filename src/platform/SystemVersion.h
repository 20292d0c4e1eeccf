#pragma once

#include <QString>

namespace wyndlark::platform {

// The operating system version of the simulated machine, kept in <root>/sim/system/version.json
// and never read from the host: the application's checks of private interfaces are about the
// macOS it runs on. A machine that never wrote it runs macOS 26.
class SystemVersion {
public:
    SystemVersion() = delete;

    static constexpr const char* kConcern = "system";
    static constexpr const char* kDocument = "version.json";
    static constexpr int kDefaultMajor = 26;

    // `root` is the platform root (platform::root() by default).
    [[nodiscard]] static int majorVersion(const QString& root = {});
};

} // namespace wyndlark::platform
