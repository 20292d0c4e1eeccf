#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace wyndlark {

// A running application as the workspace reports it.
struct RunningApp {
    enum class ActivationPolicy { regular, accessory, prohibited };

    qint32 pid = 0;
    std::optional<QString> bundleId;
    // The localized name; else the bundle identifier; else "pid " and the pid.
    QString name;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;

    bool operator==(const RunningApp&) const = default;

    // The workspace's value: 0 regular, 1 accessory, anything else prohibited.
    [[nodiscard]] static ActivationPolicy policyFromSystemValue(int value);

    // The workspace's running applications, in its order.
    [[nodiscard]] static std::vector<RunningApp> running();
};

} // namespace wyndlark
