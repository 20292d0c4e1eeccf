#include "platform/AppService.h"

#include "platform/PlatformRoot.h"
#include "platform/StateFile.h"
#include "wyndlark/BuildConfig.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>

namespace wyndlark::platform {

namespace {

const QString kDaemons = QStringLiteral("daemons");
const QString kStatus = QStringLiteral("status");
const QString kDeny = QStringLiteral("deny");
const QString kApprovalRequired = QStringLiteral("approvalRequired");
const QString kOpened = QStringLiteral("loginItemsSettingsOpened");

// The registrations; none on a machine that never stored any.
std::expected<QJsonObject, QString> readState(const QString& root) {
    const auto stored = StateFile::readObject(AppService::stateFile(root));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    return stored->value_or(QJsonObject());
}

// Reads, changes and stores the state under the machine's lock, so that concurrent callers do not
// lose each other's changes. False when it could not be read or stored.
bool updateState(const QString& root, const std::function<void(QJsonObject&)>& change) {
    return StateFile::update(AppService::stateFile(root),
                             root + QStringLiteral("/sim/service-management.lock"), 0644,
                             [&](QJsonObject& state) {
                                 change(state);
                                 return true;
                             })
        .has_value();
}

bool isDenied(const QJsonObject& state, const QString& operation) {
    return state.value(kDeny).toArray().contains(QJsonValue(operation));
}

} // namespace

AppService AppService::daemon(QString plistName, QString bundle) {
    return AppService(root(), std::move(plistName), std::move(bundle));
}

AppService::AppService(QString root, QString plistName, QString bundle)
    : m_root(std::move(root))
    , m_plistName(std::move(plistName))
    , m_bundle(std::move(bundle)) {}

QString AppService::plistPath() const {
    return m_bundle + QStringLiteral("/Contents/Library/LaunchDaemons/") + m_plistName;
}

std::int64_t AppService::status() const {
    const auto stored = storedStatus(m_root, m_plistName);
    if (!stored) {
        return notFound;
    }
    if (*stored) {
        return **stored;
    }
    return QFileInfo(plistPath()).isFile() ? notRegistered : notFound;
}

std::expected<void, ServiceManagementError> AppService::registerService() const {
    if (!QFileInfo(plistPath()).isFile()) {
        return std::unexpected(ServiceManagementError{ServiceManagementError::Code::plistNotFound,
                                                      m_plistName,
                                                      QFileInfo(plistPath()).absolutePath()});
    }
    bool denied = false;
    const bool stored = updateState(m_root, [&](QJsonObject& state) {
        denied = isDenied(state, QStringLiteral("register"));
        if (denied) {
            return;
        }
        QJsonObject daemons = state.value(kDaemons).toObject();
        const std::int64_t current =
            daemons.value(m_plistName).toObject().value(kStatus).toInteger(notRegistered);
        const std::int64_t next = current == enabled || current == requiresApproval ? current
                                  : state.value(kApprovalRequired).toBool() ? requiresApproval
                                                                            : enabled;
        daemons.insert(m_plistName, QJsonObject{{kStatus, static_cast<qint64>(next)},
                                                {QStringLiteral("bundle"), m_bundle},
                                                {QStringLiteral("plist"), plistPath()}});
        state.insert(kDaemons, daemons);
    });
    if (denied || !stored) {
        return std::unexpected(ServiceManagementError{ServiceManagementError::Code::denied,
                                                      m_plistName, QStringLiteral("register")});
    }
    return {};
}

std::expected<void, ServiceManagementError> AppService::unregisterService() const {
    bool denied = false;
    bool registered = false;
    const bool stored = updateState(m_root, [&](QJsonObject& state) {
        denied = isDenied(state, QStringLiteral("unregister"));
        QJsonObject daemons = state.value(kDaemons).toObject();
        const std::int64_t current =
            daemons.value(m_plistName).toObject().value(kStatus).toInteger(notRegistered);
        registered =
            daemons.contains(m_plistName) && current != notRegistered && current != notFound;
        if (denied || !registered) {
            return;
        }
        daemons.remove(m_plistName);
        state.insert(kDaemons, daemons);
    });
    if (denied || !stored) {
        return std::unexpected(ServiceManagementError{ServiceManagementError::Code::denied,
                                                      m_plistName, QStringLiteral("unregister")});
    }
    if (!registered) {
        return std::unexpected(
            ServiceManagementError{ServiceManagementError::Code::notRegistered, m_plistName, {}});
    }
    return {};
}

void AppService::openSystemSettingsLoginItems() {
    (void)updateState(root(), [](QJsonObject& state) {
        state.insert(kOpened, state.value(kOpened).toInt() + 1);
    });
}

QString AppService::stateFile(const QString& root) {
    return root + QStringLiteral("/sim/service-management.json");
}

std::expected<std::optional<std::int64_t>, QString>
AppService::storedStatus(const QString& root, const QString& plistName) {
    const auto state = readState(root);
    if (!state) {
        return std::unexpected(state.error());
    }
    const QJsonValue entry = state->value(kDaemons).toObject().value(plistName);
    const QJsonValue status = entry.toObject().value(kStatus);
    if (!status.isDouble()) {
        return std::optional<std::int64_t>();
    }
    return std::optional<std::int64_t>(status.toInteger());
}

bool AppService::setStoredStatus(const QString& root, const QString& plistName,
                                 std::optional<std::int64_t> status) {
    return updateState(root, [&](QJsonObject& state) {
        QJsonObject daemons = state.value(kDaemons).toObject();
        if (status) {
            QJsonObject entry = daemons.value(plistName).toObject();
            entry.insert(kStatus, static_cast<qint64>(*status));
            daemons.insert(plistName, entry);
        } else {
            daemons.remove(plistName);
        }
        state.insert(kDaemons, daemons);
    });
}

bool AppService::setApprovalRequired(const QString& root, bool required) {
    return updateState(root,
                       [&](QJsonObject& state) { state.insert(kApprovalRequired, required); });
}

bool AppService::approve(const QString& root, const QString& plistName) {
    bool waited = false;
    const bool stored = updateState(root, [&](QJsonObject& state) {
        QJsonObject daemons = state.value(kDaemons).toObject();
        QJsonObject entry = daemons.value(plistName).toObject();
        waited = entry.value(kStatus).toInteger(notRegistered) == requiresApproval;
        if (waited) {
            entry.insert(kStatus, static_cast<qint64>(enabled));
            daemons.insert(plistName, entry);
            state.insert(kDaemons, daemons);
        }
    });
    return stored && waited;
}

bool AppService::setDenied(const QString& root, const QString& operation, bool denied) {
    return updateState(root, [&](QJsonObject& state) {
        QJsonArray deny = state.value(kDeny).toArray();
        for (qsizetype i = deny.size() - 1; i >= 0; --i) {
            if (deny.at(i).toString() == operation) {
                deny.removeAt(i);
            }
        }
        if (denied) {
            deny.append(operation);
        }
        state.insert(kDeny, deny);
    });
}

std::expected<int, QString> AppService::loginItemsSettingsOpened(const QString& root) {
    const auto state = readState(root);
    if (!state) {
        return std::unexpected(state.error());
    }
    return state->value(kOpened).toInt();
}

std::expected<QString, QString> AppService::describeHelper(const QString& root) {
    const QString plistName =
        QString::fromUtf8(build::kBundleIdentifier) + QStringLiteral(".helper.plist");
    const auto stored = storedStatus(root, plistName);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    const std::int64_t status = stored->value_or(notRegistered);
    switch (status) {
    case notRegistered:
        return QStringLiteral("not registered");
    case enabled:
        return QStringLiteral("enabled");
    case requiresApproval:
        return QStringLiteral("waiting for approval");
    case notFound:
        return QStringLiteral("not found");
    default:
        return QStringLiteral("status ") + QString::number(status);
    }
}

} // namespace wyndlark::platform
