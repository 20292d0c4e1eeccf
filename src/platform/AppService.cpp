/*
 * Keeps the service registrations of daemons and of the main application in one JSON state file
 * under a platform root. Reads go through readState. Each change runs inside updateState, which
 * reads, edits and writes the object under a lock file, so parallel writers keep each other's
 * edits. Entries sit under "daemons", keyed by plist name, or under "mainApps", keyed by bundle,
 * each holding a numeric status. The "deny" list makes chosen operations fail, "approvalRequired"
 * makes new registrations wait, and a counter records how often login item settings were opened.
 * Static members read or set the same state for a given root without an instance.
 */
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
const QString kMainApps = QStringLiteral("mainApps");
const QString kStatus = QStringLiteral("status");
const QString kDeny = QStringLiteral("deny");
const QString kApprovalRequired = QStringLiteral("approvalRequired");
const QString kOpened = QStringLiteral("loginItemsSettingsOpened");

// The registrations; none on a machine that never stored any.
std::expected<QJsonObject, QString> readState(const QString& root) {
    // A file that was never written gives an empty optional and so an empty object; only a read
    // error is passed on.
    const auto stored = StateFile::readObject(AppService::stateFile(root));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    return stored->value_or(QJsonObject());
}

// Reads, changes and stores the state under the machine's lock, so that concurrent callers do not
// lose each other's changes. False when it could not be read or stored.
bool updateState(const QString& root, const std::function<void(QJsonObject&)>& change) {
    // The change always reports true, so this is false only when reading or writing the file
    // failed.
    return StateFile::update(AppService::stateFile(root),
                             root + QStringLiteral("/sim/service-management.lock"), 0644,
                             [&](QJsonObject& state) {
                                 change(state);
                                 return true;
                             })
        .has_value();
}

bool isDenied(const QJsonObject& state, const QString& operation) {
    // Matches the operation as a JSON string among the deny array's values.
    return state.value(kDeny).toArray().contains(QJsonValue(operation));
}

std::expected<std::optional<std::int64_t>, QString>
storedIn(const QString& root, const QString& section, const QString& key) {
    const auto state = readState(root);
    if (!state) {
        return std::unexpected(state.error());
    }
    // A missing section, key or status, or a status that is not a number, gives an empty optional
    // rather than an error, so callers can tell "nothing stored" from "could not read".
    const QJsonValue status = state->value(section).toObject().value(key).toObject().value(kStatus);
    if (!status.isDouble()) {
        return std::optional<std::int64_t>();
    }
    return std::optional<std::int64_t>(status.toInteger());
}

bool storeIn(const QString& root, const QString& section, const QString& key,
             std::optional<std::int64_t> status) {
    return updateState(root, [&](QJsonObject& state) {
        QJsonObject entries = state.value(section).toObject();
        // An empty status removes the entry, so later reads of status() fall back to its
        // file-based default.
        if (status) {
            QJsonObject entry = entries.value(key).toObject();
            entry.insert(kStatus, static_cast<qint64>(*status));
            entries.insert(key, entry);
        } else {
            entries.remove(key);
        }
        state.insert(section, entries);
    });
}

bool approveIn(const QString& root, const QString& section, const QString& key) {
    bool waited = false;
    const bool stored = updateState(root, [&](QJsonObject& state) {
        QJsonObject entries = state.value(section).toObject();
        QJsonObject entry = entries.value(key).toObject();
        // A missing status reads as notRegistered. Only an entry waiting for approval becomes
        // enabled; any other entry leaves the state unchanged and the call returns false.
        waited = entry.value(kStatus).toInteger(AppService::notRegistered) ==
                 AppService::requiresApproval;
        if (waited) {
            entry.insert(kStatus, static_cast<qint64>(AppService::enabled));
            entries.insert(key, entry);
            state.insert(section, entries);
        }
    });
    // True only when the write succeeded and the entry had been waiting.
    return stored && waited;
}

} // namespace

AppService AppService::daemon(QString plistName, QString bundle) {
    return AppService(root(), std::move(plistName), std::move(bundle));
}

AppService::AppService(QString root, QString plistName, QString bundle)
    : AppService(Kind::daemon, std::move(root), std::move(plistName), std::move(bundle)) {}

AppService AppService::mainApp(QString bundle, QString root) {
    // The key and the bundle are the same string; the copy gives each argument its own value,
    // since both are moved in the same call.
    QString key = bundle;
    // An empty root means the platform's own root.
    return AppService(Kind::mainApp, root.isEmpty() ? platform::root() : std::move(root),
                      std::move(key), std::move(bundle));
}

AppService::AppService(Kind kind, QString root, QString key, QString bundle)
    : m_kind(kind)
    , m_root(std::move(root))
    , m_key(std::move(key))
    , m_bundle(std::move(bundle)) {}

QString AppService::plistPath() const {
    // The key is the plist's file name inside the bundle's launch-daemon folder.
    return m_bundle + QStringLiteral("/Contents/Library/LaunchDaemons/") + m_key;
}

const QString& AppService::section() const {
    return m_kind == Kind::daemon ? kDaemons : kMainApps;
}

std::int64_t AppService::status() const {
    const auto stored = storedIn(m_root, section(), m_key);
    // A state that cannot be read reports notFound.
    if (!stored) {
        return notFound;
    }
    if (*stored) {
        return **stored;
    }
    // The application itself is always there to be registered.
    return m_kind == Kind::mainApp || QFileInfo(plistPath()).isFile() ? notRegistered : notFound;
}

std::expected<void, ServiceManagementError> AppService::registerService() const {
    // A daemon needs its plist file before anything is stored; the main application needs none.
    if (m_kind == Kind::daemon && !QFileInfo(plistPath()).isFile()) {
        return std::unexpected(ServiceManagementError{ServiceManagementError::Code::plistNotFound,
                                                      m_key,
                                                      QFileInfo(plistPath()).absolutePath()});
    }
    bool denied = false;
    const bool stored = updateState(m_root, [&](QJsonObject& state) {
        denied = isDenied(state, QStringLiteral("register"));
        if (denied) {
            return;
        }
        QJsonObject entries = state.value(section()).toObject();
        const std::int64_t current =
            entries.value(m_key).toObject().value(kStatus).toInteger(notRegistered);
        // An entry already enabled or waiting keeps its status, so registering again neither skips
        // nor restarts an approval wait. Otherwise it becomes requiresApproval when
        // approvalRequired is set, else enabled. For example, a notRegistered entry with
        // approvalRequired true becomes requiresApproval.
        const std::int64_t next = current == enabled || current == requiresApproval ? current
                                  : state.value(kApprovalRequired).toBool() ? requiresApproval
                                                                            : enabled;
        // The entry is rebuilt, so only status, and for a daemon bundle and plist, remain.
        QJsonObject entry{{kStatus, static_cast<qint64>(next)}};
        if (m_kind == Kind::daemon) {
            entry.insert(QStringLiteral("bundle"), m_bundle);
            entry.insert(QStringLiteral("plist"), plistPath());
        }
        entries.insert(m_key, entry);
        state.insert(section(), entries);
    });
    // A failed write is reported as denied too, with the operation's name as detail.
    if (denied || !stored) {
        return std::unexpected(ServiceManagementError{ServiceManagementError::Code::denied, m_key,
                                                      QStringLiteral("register")});
    }
    return {};
}

std::expected<void, ServiceManagementError> AppService::unregisterService() const {
    bool denied = false;
    bool registered = false;
    const bool stored = updateState(m_root, [&](QJsonObject& state) {
        denied = isDenied(state, QStringLiteral("unregister"));
        QJsonObject entries = state.value(section()).toObject();
        const std::int64_t current =
            entries.value(m_key).toObject().value(kStatus).toInteger(notRegistered);
        // Registered means a stored entry whose status is neither notRegistered nor notFound, so
        // an entry waiting for approval is removed as well.
        registered = entries.contains(m_key) && current != notRegistered && current != notFound;
        if (denied || !registered) {
            return;
        }
        entries.remove(m_key);
        state.insert(section(), entries);
    });
    // Denial is tested first, so a denied call on an unregistered service reports denied, not
    // notRegistered.
    if (denied || !stored) {
        return std::unexpected(ServiceManagementError{ServiceManagementError::Code::denied, m_key,
                                                      QStringLiteral("unregister")});
    }
    if (!registered) {
        return std::unexpected(
            ServiceManagementError{ServiceManagementError::Code::notRegistered, m_key, {}});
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
    return storedIn(root, kDaemons, plistName);
}

bool AppService::setStoredStatus(const QString& root, const QString& plistName,
                                 std::optional<std::int64_t> status) {
    return storeIn(root, kDaemons, plistName, status);
}

bool AppService::setApprovalRequired(const QString& root, bool required) {
    return updateState(root,
                       [&](QJsonObject& state) { state.insert(kApprovalRequired, required); });
}

bool AppService::approve(const QString& root, const QString& plistName) {
    return approveIn(root, kDaemons, plistName);
}

std::expected<std::optional<std::int64_t>, QString>
AppService::storedMainAppStatus(const QString& root, const QString& bundle) {
    return storedIn(root, kMainApps, bundle);
}

bool AppService::setStoredMainAppStatus(const QString& root, const QString& bundle,
                                        std::optional<std::int64_t> status) {
    return storeIn(root, kMainApps, bundle, status);
}

bool AppService::approveMainApp(const QString& root, const QString& bundle) {
    return approveIn(root, kMainApps, bundle);
}

std::expected<QStringList, QString> AppService::mainAppBundles(const QString& root) {
    const auto state = readState(root);
    if (!state) {
        return std::unexpected(state.error());
    }
    return state->value(kMainApps).toObject().keys();
}

bool AppService::setDenied(const QString& root, const QString& operation, bool denied) {
    return updateState(root, [&](QJsonObject& state) {
        QJsonArray deny = state.value(kDeny).toArray();
        // Walks backwards so that a removal does not shift entries still to be checked. Every copy
        // goes and at most one is added back, so the list names each operation at most once.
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
    // An absent status is described as not registered; any value outside the four known ones is
    // shown by its number.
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
