/*
 * Looks up the battery's raw properties, an object under `kKey` in the power sources' document at
 * the default root, and answers lookups by name.
 */
#include "platform/SmartBattery.h"

#include "platform/PowerSources.h"
#include "platform/SimState.h"

namespace wyndlark::platform {

std::optional<SmartBattery> SmartBattery::find() {
    const auto document = SimState(QString::fromLatin1(PowerSources::kConcern))
                              .read(QString::fromLatin1(PowerSources::kFile));
    // A document that is missing or cannot be read, or a value under the key that is not an
    // object, means no battery.
    if (!document || !*document) {
        return std::nullopt;
    }
    const QJsonValue properties = (*document)->value(QLatin1String(kKey));
    if (!properties.isObject()) {
        return std::nullopt;
    }
    return SmartBattery(properties.toObject());
}

QJsonValue SmartBattery::property(const QString& name) const {
    return m_properties.value(name);
}

} // namespace wyndlark::platform
