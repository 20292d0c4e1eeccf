#pragma once

#include "app/sleep/LoginItemServicing.h"
#include "platform/AppService.h"
#include "platform/MainBundle.h"

#include <QString>

namespace wyndlark {

// The application itself as a login item: the service management's main-application service for
// the bundle it runs from. Nothing is cached: every call asks the system again.
class SMAppServiceLoginItem final : public LoginItemServicing {
public:
    // `root` is the platform root (platform::root() by default).
    explicit SMAppServiceLoginItem(QString bundle = platform::MainBundle::path(), QString root = {})
        : m_bundle(std::move(bundle))
        , m_root(std::move(root)) {}

    [[nodiscard]] LoginItemStatus status() const override;
    [[nodiscard]] std::expected<void, platform::ServiceManagementError>
    registerService() const override;
    [[nodiscard]] std::expected<void, platform::ServiceManagementError> unregister() const override;
    void openSystemSettingsLoginItems() const override;

private:
    [[nodiscard]] platform::AppService service() const;

    QString m_bundle;
    QString m_root;
};

} // namespace wyndlark
