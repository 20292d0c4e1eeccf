#include "platform/machine/SimulatedNetwork.h"

#include "platform/NetworkPathMonitor.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace wyndlark::platform {

bool SimulatedNetwork::setSatisfied(const QString& root, bool satisfied) {
    const QString folder = NetworkPathMonitor::folder(root);
    QDir().mkpath(folder);
    QSaveFile file(folder + QStringLiteral("/path.json"));
    return file.open(QIODevice::WriteOnly) &&
           file.write(
               QJsonDocument(QJsonObject{{QStringLiteral("satisfied"), satisfied}}).toJson()) >=
               0 &&
           file.commit();
}

} // namespace wyndlark::platform
