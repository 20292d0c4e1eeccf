#include "app/sleep/HelperAutoRegister.h"

#include "runtime/Log.h"

#include <QDir>

namespace wyndlark {

HelperAutoRegister::Outcome HelperAutoRegister::run(const LoginItemServicing& service,
                                                    const QString& bundlePath) {
    using Kind = LoginItemStatus::Kind;
    if (service.status().kind() == Kind::enabled) {
        return Outcome::of(Outcome::Kind::alreadyEnabled);
    }
    if (!isInstalled(bundlePath, QDir::homePath())) {
        return Outcome::of(Outcome::Kind::notInApplications);
    }
    // A daemon that already waits for approval is not registered again: only the settings open.
    if (service.status().kind() != Kind::requiresApproval) {
        if (auto registered = service.registerService(); !registered) {
            const QString description = registered.error().description();
            Log::error(QStringLiteral("helper: registering at launch failed: ") + description);
            return Outcome::failed(description);
        }
        Log::info(QStringLiteral("helper: registered at launch (") +
                  service.status().description() + u')');
    }
    if (service.status().kind() != Kind::requiresApproval) {
        return Outcome::registered(service.status());
    }
    Log::info(QStringLiteral("helper: waiting for approval; opening Login Items & Extensions"));
    service.openSystemSettingsLoginItems();
    return Outcome::of(Outcome::Kind::awaitingApproval);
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

QString HelperAutoRegister::standardizedPath(const QString& path) {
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

} // namespace wyndlark
