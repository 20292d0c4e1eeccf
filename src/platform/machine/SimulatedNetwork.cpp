/*
 * Writes {"wired": up} to path.json of the "network" state and returns false when the write fails.
 */
#include "platform/machine/SimulatedNetwork.h"

#include "platform/SimState.h"

#include <QJsonObject>

namespace wyndlark::platform {

bool SimulatedNetwork::setWiredLink(const QString& root, bool up) {
    return SimState(QStringLiteral("network"), root)
        .write(QStringLiteral("path.json"), QJsonObject{{QStringLiteral("wired"), up}})
        .has_value();
}

} // namespace wyndlark::platform
