#pragma once

#include "app/sleep/HelperRegistration.h"
#include "platform/MainBundle.h"

#include <QString>

namespace wyndlark {

// The helper daemon's registration status and its removal, asked of the system every time.
class SMAppServiceHelperRegistration final : public HelperRegistration {
public:
    explicit SMAppServiceHelperRegistration(QString bundle = platform::MainBundle::path())
        : m_bundle(std::move(bundle)) {}

    [[nodiscard]] LoginItemStatus status() const override;
    [[nodiscard]] std::expected<void, platform::ServiceManagementError> unregister() const override;

private:
    QString m_bundle;
};

} // namespace wyndlark
