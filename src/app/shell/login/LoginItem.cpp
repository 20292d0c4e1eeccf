/*
 * Keeps the item's copy of the system's registration status and its last error in step with the
 * service, and writes outcomes into the caller's Config. `refresh` and `setError` emit only on a
 * real change. `set` serves the user's toggle, and `healAtLaunch` compares the config's recorded
 * install with the running copy to keep it, record it, clear the flag or register again. A true
 * result tells the caller to save the config.
 */
#include "app/shell/login/LoginItem.h"

#include "runtime/Log.h"
#include "runtime/MainThread.h"

namespace wyndlark {

LoginItem::LoginItem(std::unique_ptr<LoginItemServicing> service, QString install, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_install(std::move(install))
    , m_status(m_service->status()) {}

LoginItem::~LoginItem() = default;

void LoginItem::refresh() {
    runtime::assertMainThread();
    LoginItemStatus read = m_service->status();
    // Leaving out the signal for an equal status means listeners hear only of real changes, even
    // when `refresh` runs on every activation.
    if (read == m_status) {
        return;
    }
    m_status = std::move(read);
    emit statusChanged();
}

bool LoginItem::isRegistered() const {
    return m_status.is<LoginItemStatus::Enabled>() ||
           m_status.is<LoginItemStatus::RequiresApproval>();
}

void LoginItem::setError(std::optional<QString> error) {
    if (error == m_error) {
        return;
    }
    m_error = std::move(error);
    emit errorChanged();
}

bool LoginItem::set(bool enabled, Config& config) {
    runtime::assertMainThread();
    const QString verb = enabled ? QStringLiteral("register") : QStringLiteral("unregister");
    const auto done = enabled ? m_service->registerService() : m_service->unregister();
    if (!done) {
        // The status is re-read after a failure too, since the system may have changed the
        // registration anyway; `config` stays untouched.
        setError(done.error().description());
        refresh();
        Log::error(QStringLiteral("launch at login ") + verb + QStringLiteral(" failed: ") +
                   done.error().description());
        return false;
    }
    setError(std::nullopt);
    refresh();
    Log::info(QStringLiteral("launch at login: ") + verb +
              QStringLiteral(" accepted; macOS reports it ") + m_status.description());
    config.launchAtLogin = enabled;
    // After an unregister the status is normally not registered, so the install record is cleared.
    // A registration still waiting for approval counts as registered and records this copy.
    config.launchAtLoginInstall = isRegistered() ? std::optional<QString>(m_install) : std::nullopt;
    return true;
}

bool LoginItem::healAtLaunch(Config& config) {
    runtime::assertMainThread();
    refresh();
    // The refresh runs before the flag check, so the published status is current even when launch
    // at login is off.
    if (!config.launchAtLogin) {
        return false;
    }
    if (isRegistered()) {
        Log::info(QStringLiteral("launch at login: ") + m_status.description());
        if (config.launchAtLoginInstall == m_install) {
            return false;
        }
        config.launchAtLoginInstall = m_install;
        return true;
    }
    const QString wanted =
        QStringLiteral("launch at login: config wants it but macOS reports it ") +
        m_status.description();
    // Three cases follow: no record registers once; a record for this very copy means the user
    // removed the item, so the flag goes off; a record for another copy registers again.
    if (!config.launchAtLoginInstall) {
        Log::info(wanted + QStringLiteral(" and no install is on record (a config from before the "
                                          "record existed); treating this as the first launch "
                                          "after an upgrade, registering once and recording the "
                                          "install"));
        return registerAtLaunch(config);
    }
    if (*config.launchAtLoginInstall == m_install) {
        // Only the user takes an item away from the copy it was made for.
        Log::info(wanted + QStringLiteral(" for the install it had on file; treating that as "
                                          "removed in System Settings and turning the flag off"));
        config.launchAtLogin = false;
        config.launchAtLoginInstall.reset();
        return true;
    }
    Log::info(wanted + QStringLiteral(" and the install changed; registering again (the signature "
                                      "changes on every install)"));
    return registerAtLaunch(config);
}

bool LoginItem::registerAtLaunch(Config& config) {
    const auto done = m_service->registerService();
    if (!done) {
        setError(done.error().description());
        refresh();
        Log::error(QStringLiteral("launch at login: register failed at launch: ") +
                   done.error().description());
        return false;
    }
    setError(std::nullopt);
    refresh();
    // Only Enabled or RequiresApproval record the install. Any other status returns false with
    // `config` unchanged, so the next launch heals again.
    if (m_status.is<LoginItemStatus::Enabled>()) {
        Log::info(QStringLiteral("launch at login: registered again; install recorded"));
    } else if (m_status.is<LoginItemStatus::RequiresApproval>()) {
        Log::info(QStringLiteral("launch at login: registered, waiting for approval in System "
                                 "Settings > General > Login Items"));
    } else {
        // Not recorded, so that the next launch tries again.
        Log::error(QStringLiteral("launch at login: still ") + m_status.description() +
                   QStringLiteral(" after registering again"));
        return false;
    }
    config.launchAtLoginInstall = m_install;
    return true;
}

} // namespace wyndlark
