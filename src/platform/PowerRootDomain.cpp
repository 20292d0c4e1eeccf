#include "platform/PowerRootDomain.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

#include <QFile>

namespace wyndlark::platform {

PowerRootDomainFaults PowerRootDomainFaults::fromJson(const QJsonObject& document) {
    PowerRootDomainFaults faults;
    faults.rootDomainMissing = document.value(QStringLiteral("rootDomainMissing")).toBool();
    faults.portCreateFails = document.value(QStringLiteral("portCreateFails")).toBool();
    faults.interestError = document.value(QStringLiteral("interestError")).toInt();
    return faults;
}

QJsonObject PowerRootDomainFaults::toJson() const {
    return {{QStringLiteral("rootDomainMissing"), rootDomainMissing},
            {QStringLiteral("portCreateFails"), portCreateFails},
            {QStringLiteral("interestError"), interestError}};
}

std::optional<PowerRootDomain> PowerRootDomain::lookup(const QString& root) {
    const QString machine = root.isEmpty() ? platform::root() : root;
    if (faults(machine).rootDomainMissing) {
        return std::nullopt;
    }
    return PowerRootDomain(machine);
}

QJsonValue PowerRootDomain::property(const QString& key) const {
    const SimState state(QString::fromLatin1(kConcern), m_root);
    const QString name = QString::fromLatin1(kStateDocument);
    if (!QFile::exists(state.file(name))) {
        return key == QLatin1String(kClamshellKey) ? QJsonValue(false)
                                                   : QJsonValue(QJsonValue::Undefined);
    }
    const auto document = state.read(name);
    return document ? document->value(key) : QJsonValue(QJsonValue::Undefined);
}

PowerRootDomainFaults PowerRootDomain::faults(const QString& root) {
    const SimState state(QString::fromLatin1(kConcern), root);
    return PowerRootDomainFaults::fromJson(
        state.read(QString::fromLatin1(kFaultsDocument)).value_or(QJsonObject()));
}

} // namespace wyndlark::platform
