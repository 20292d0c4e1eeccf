#pragma once

#include <QString>
#include <expected>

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

    // `root` is the platform root (platform::root() by default). The system's query cannot fail:
    // a version that cannot be read is the default one.
    [[nodiscard]] static int majorVersion(const QString& root = {});
    // The version as stored; fails with a text for people when it cannot be read.
    [[nodiscard]] static std::expected<int, QString> storedMajorVersion(const QString& root);
};

} // namespace wyndlark::platform
