#pragma once

#include "app/sleep/HelperAvailability.h"
#include "platform/MainBundle.h"

#include <QString>

namespace wyndlark {

// Whether the helper daemon is registered and enabled, asked of the system every time.
class SMAppServiceHelperAvailability final : public HelperAvailability {
public:
    explicit SMAppServiceHelperAvailability(QString bundle = platform::MainBundle::path())
        : m_bundle(std::move(bundle)) {}

    [[nodiscard]] LoginItemStatus status() const override;

private:
    QString m_bundle;
};

} // namespace wyndlark
