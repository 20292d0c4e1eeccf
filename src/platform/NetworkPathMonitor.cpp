#include "platform/NetworkPathMonitor.h"

#include "platform/PlatformRoot.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

namespace wyndlark::platform {

NetworkPathMonitor::NetworkPathMonitor(std::function<void(bool satisfied)> onUpdate)
    : m_onUpdate(std::move(onUpdate)) {}

QString NetworkPathMonitor::folder(const QString& root) {
    return root + QStringLiteral("/sim/network");
}

bool NetworkPathMonitor::isSatisfied(const QString& root) {
    QFile stored(folder(root) + QStringLiteral("/path.json"));
    if (!stored.open(QIODevice::ReadOnly)) {
        return true;
    }
    return QJsonDocument::fromJson(stored.readAll())
        .object()
        .value(QStringLiteral("satisfied"))
        .toBool(true);
}

void NetworkPathMonitor::start() {
    const QString watched = folder(root());
    QDir().mkpath(watched);
    // The folder, not the file: a file replaced by a rename loses its watch.
    m_watcher.addPath(watched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &NetworkPathMonitor::deliver);
    QMetaObject::invokeMethod(this, &NetworkPathMonitor::deliver, Qt::QueuedConnection);
}

void NetworkPathMonitor::deliver() {
    m_onUpdate(isSatisfied(root()));
}

} // namespace wyndlark::platform
