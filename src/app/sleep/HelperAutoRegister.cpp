#include "app/sleep/HelperAutoRegister.h"

#include "runtime/Log.h"

#include <QDir>

namespace wyndlark {

namespace {

// The standardised form of a path: a leading "~" or "~/" expanded to the current user's home,
// "." components and doubled or trailing separators dropped, ".." applied.
QString standardizedPath(const QString& path) {
    QString expanded = path;
    if (expanded == u"~" || expanded.startsWith(QStringLiteral("~/"))) {
        expanded = QDir::homePath() + expanded.mid(1);
    }
    const bool absolute = expanded.startsWith(u'/');
    QStringList kept;
    for (const QString& component : expanded.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u".") {
            continue;
        }
        if (component == u"..") {
            // Above the root there is nothing to go back to; a relative path keeps its "..".
            if (!kept.isEmpty() && kept.last() != u"..") {
                kept.removeLast();
            } else if (!absolute) {
                kept << component;
            }
            continue;
        }
        kept << component;
    }
    const QString joined = kept.join(u'/');
    return absolute ? u'/' + joined : joined;
}

} // namespace

HelperAutoRegister::Outcome HelperAutoRegister::run(const LoginItemServicing& service,
                                                    const QString& bundlePath) {
    if (service.status().is<LoginItemStatus::Enabled>()) {
        return AlreadyEnabled{};
    }
    if (!isInstalled(bundlePath, QDir::homePath())) {
        return NotInApplications{};
    }
    // A daemon that already waits for approval is not registered again: only the settings open.
    if (!service.status().is<LoginItemStatus::RequiresApproval>()) {
        if (auto registered = service.registerService(); !registered) {
            const QString description = registered.error().description();
            Log::error(QStringLiteral("helper: registering at launch failed: ") + description);
            return Failed{description};
        }
        Log::info(QStringLiteral("helper: registered at launch (") +
                  service.status().description() + u')');
    }
    if (!service.status().is<LoginItemStatus::RequiresApproval>()) {
        return Registered{service.status()};
    }
    Log::info(QStringLiteral("helper: waiting for approval; opening Login Items & Extensions"));
    service.openSystemSettingsLoginItems();
    return AwaitingApproval{};
}

bool HelperAutoRegister::isInstalled(const QString& bundlePath, const QString& home) {
    const QString path = standardizedPath(bundlePath);
    if (path.startsWith(QStringLiteral("/Applications/"))) {
        return true;
    }
    QString applications = home;
    if (!applications.endsWith(u'/')) {
        applications += u'/';
    }
    applications += QStringLiteral("Applications/");
    return path.startsWith(applications);
}

} // namespace wyndlark
