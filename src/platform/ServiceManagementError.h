#pragma once

#include <QString>

namespace wyndlark::platform {

// Why the simulated service management did not register or unregister a service.
struct ServiceManagementError {
    enum class Code {
        // The bundle holds no launchd property list of that name.
        plistNotFound,
        // Unregistering something that is not registered.
        notRegistered,
        // The machine refuses the change (a fault a test injects).
        denied,
    };

    Code code;
    QString plistName;
    QString detail;

    [[nodiscard]] QString description() const;

    bool operator==(const ServiceManagementError&) const = default;
};

} // namespace wyndlark::platform
