#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace wyndlark::platform {

// The battery service in the hardware registry ("AppleSmartBattery") and its properties
// ("ExternalConnected", "InstantAmperage", "Voltage", ...), kept raw. State: the object under
// "smartBattery" in the power sources' document (PowerSources); none there means the machine has
// no battery service.
class SmartBattery {
public:
    static constexpr const char* kKey = "smartBattery";

    // The service, absent when the machine has none or its state cannot be read.
    [[nodiscard]] static std::optional<SmartBattery> find();

    // The property as stored; undefined when the service has no such property.
    [[nodiscard]] QJsonValue property(const QString& name) const;

private:
    explicit SmartBattery(QJsonObject properties)
        : m_properties(std::move(properties)) {}

    QJsonObject m_properties;
};

} // namespace wyndlark::platform
