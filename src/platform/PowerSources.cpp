/*
 * Reads the power-sources document once per call and hands back its list as stored, without
 * checking the entries.
 */
#include "platform/PowerSources.h"

#include "platform/SimState.h"

namespace wyndlark::platform {

std::optional<QJsonArray> PowerSources::copyList() {
    const auto snapshot = SimState(QString::fromLatin1(kConcern)).read(QString::fromLatin1(kFile));
    // An unreadable state and a missing file both give absent.
    if (!snapshot || !*snapshot) {
        return std::nullopt;
    }
    const QJsonValue list = (*snapshot)->value(QLatin1String(kListKey));
    if (!list.isArray()) {
        return std::nullopt;
    }
    return list.toArray();
}

} // namespace wyndlark::platform
