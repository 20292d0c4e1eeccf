#pragma once

#include "app/sleep/LoginItemServicing.h"
#include "platform/AppService.h"
#include "platform/MainBundle.h"

#include <QString>

namespace wyndlark {

// The helper daemon as the service management registers it, from its launchd property list in
// the application bundle: the one adapter over the service, for those who register the daemon,
// read its status or remove it. Nothing is cached: every operation builds the service object
// anew and asks the system again, so any thread may read the status.
class SMAppServiceHelperDaemon final : public LoginItemServicing {
public:
    // `bundle` holds the daemon's property list: the running application's own bundle.
    explicit SMAppServiceHelperDaemon(QString bundle = platform::MainBundle::path())
        : m_bundle(std::move(bundle)) {}

    [[nodiscard]] LoginItemStatus status() const override;
    [[nodiscard]] std::expected<void, platform::ServiceManagementError>
    registerService() const override;
    [[nodiscard]] std::expected<void, platform::ServiceManagementError> unregister() const override;
    void openSystemSettingsLoginItems() const override;

private:
    [[nodiscard]] platform::AppService service() const;

    QString m_bundle;
};

} // namespace wyndlark
