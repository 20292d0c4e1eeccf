/*
 * Serves the simulated power-management root domain from two JSON documents under the lid concern:
 * lookup reads the faults document and withholds the service when it is missing or unreadable, and
 * property reads the clamshell document on each call, so every read sees the latest write.
 */
#include "platform/PowerRootDomain.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

namespace wyndlark::platform {

PowerRootDomainFaults PowerRootDomainFaults::fromJson(const QJsonObject& document) {
    PowerRootDomainFaults faults;
    // Missing or mistyped keys read as false and 0, so an empty document means no faults.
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
    const auto injected = faults(machine);
    // An unreadable faults document hides the service just as an injected missing root domain
    // does.
    if (!injected || injected->rootDomainMissing) {
        return std::nullopt;
    }
    return PowerRootDomain(machine);
}

QJsonValue PowerRootDomain::property(const QString& key) const {
    const auto stored = properties(m_root);
    // An unreadable state and an absent key both give undefined, which stays distinct from a
    // stored null.
    return stored ? stored->value(key) : QJsonValue(QJsonValue::Undefined);
}

std::expected<PowerRootDomainFaults, QString> PowerRootDomain::faults(const QString& root) {
    const SimState state(QString::fromLatin1(kConcern), root);
    const auto document = state.read(QString::fromLatin1(kFaultsDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    return PowerRootDomainFaults::fromJson(document->value_or(QJsonObject()));
}

std::expected<QJsonObject, QString> PowerRootDomain::properties(const QString& root) {
    const SimState state(QString::fromLatin1(kConcern), root);
    const auto document = state.read(QString::fromLatin1(kStateDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    // The open-lid default applies only when no document exists; a stored document without the key
    // stays without it.
    return document->value_or(QJsonObject{{QString::fromLatin1(kClamshellKey), false}});
}

} // namespace wyndlark::platform
