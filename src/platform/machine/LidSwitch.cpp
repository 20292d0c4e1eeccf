/*
 * Lets a person or a test change the simulated lid. The state is written as JSON documents through
 * SimState under PowerRootDomain's concern and read back through PowerRootDomain.
 * setClamshellState() and postMessage() edit the state document, and setFaults() replaces the
 * faults document. describe() turns what PowerRootDomain reports into one short line.
 */
#include "platform/machine/LidSwitch.h"

#include "platform/SimState.h"

#include <QFile>

namespace wyndlark::platform {

namespace {

SimState lidState(const QString& root) {
    return SimState(QString::fromLatin1(PowerRootDomain::kConcern), root);
}

const QString kMessages = QStringLiteral("messages");

} // namespace

std::expected<void, QString> LidSwitch::setClamshellState(const QString& root,
                                                          const std::optional<QJsonValue>& value) {
    return lidState(root).update(
        QString::fromLatin1(PowerRootDomain::kStateDocument), [&](QJsonObject& document) {
            const QString key = QString::fromLatin1(PowerRootDomain::kClamshellKey);
            // Passing no value removes the key, which describe() then reports as unreadable.
            if (value) {
                document.insert(key, *value);
            } else {
                document.remove(key);
            }
            return true;
        });
}

std::expected<void, QString> LidSwitch::postMessage(const QString& root) {
    const SimState state = lidState(root);
    const QString name = QString::fromLatin1(PowerRootDomain::kStateDocument);
    // A machine that never wrote the state has an open lid: the message must not change that.
    const bool fresh = !QFile::exists(state.file(name));
    // A missing message count starts at 0, so the first message stores 1.
    return state.update(name, [fresh](QJsonObject& document) {
        if (fresh) {
            document.insert(QString::fromLatin1(PowerRootDomain::kClamshellKey), false);
        }
        document.insert(kMessages, document.value(kMessages).toInt() + 1);
        return true;
    });
}

std::expected<void, QString> LidSwitch::setFaults(const QString& root,
                                                  const PowerRootDomainFaults& faults) {
    // The faults document is replaced whole, not merged.
    return lidState(root).write(QString::fromLatin1(PowerRootDomain::kFaultsDocument),
                                faults.toJson());
}

std::expected<QString, QString> LidSwitch::describe(const QString& root) {
    const auto faults = PowerRootDomain::faults(root);
    if (!faults) {
        return std::unexpected(faults.error());
    }
    const auto properties = PowerRootDomain::properties(root);
    if (!properties) {
        return std::unexpected(properties.error());
    }
    // When the root domain is marked missing, the lid reads as unreadable whatever the state says.
    const QJsonValue state = faults->rootDomainMissing
                                 ? QJsonValue(QJsonValue::Undefined)
                                 : properties->value(QLatin1String(PowerRootDomain::kClamshellKey));
    if (state.isBool()) {
        return state.toBool() ? QStringLiteral("lid closed") : QStringLiteral("lid open");
    }
    // A number counts as closed when non-zero. Strings, null and a missing key all fall through to
    // unreadable.
    if (state.isDouble()) {
        return state.toDouble() != 0 ? QStringLiteral("lid closed") : QStringLiteral("lid open");
    }
    return QStringLiteral("lid unreadable");
}

} // namespace wyndlark::platform
