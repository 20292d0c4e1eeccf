/*
 * Supplies the panel with live data by reading the session manager, the status source, the menu
 * bar model and the optional location permission, update coordinator and settings hub. Every
 * change signal from these sources is forwarded as the single changed() signal. refresh() queries
 * the status, rebuilds the notices and details, and emits only when one of them differs. update()
 * applies a config edit through the editor and then tells the hub which power or agent settings
 * moved.
 */
#include "app/ui/panel/LivePanelSource.h"

#include "app/network/LocationPermission.h"
#include "app/session/SessionManager.h"
#include "app/shell/status/StatusSource.h"
#include "app/shell/updates/UpdateCoordinator.h"
#include "app/ui/menu/StatusMenu.h"
#include "app/ui/panel/PanelNotices.h"
#include "app/ui/panel/StatusLines.h"
#include "app/ui/settings/SettingsHub.h"
#include "app/ui/strip/MenuBarModel.h"
#include "runtime/MainThread.h"

namespace wyndlark::ui {

LivePanelSource::LivePanelSource(SessionManager& manager, StatusSource& status,
                                 LocationPermission* location, MenuBarModel& model,
                                 UpdateCoordinator* updates, const ConfigFile& configFile,
                                 SettingsHub* hub, QObject* parent)
    : PanelSource(parent)
    , m_manager(manager)
    , m_status(status)
    , m_location(location)
    , m_model(model)
    , m_updates(updates)
    , m_editor(manager, configFile)
    , m_hub(hub) {
    // The connections and the editor are set up on the main thread.
    runtime::assertMainThread();
    for (const auto signal : {&SessionManager::sessionChanged, &SessionManager::configChanged,
                              &SessionManager::countdownTextChanged}) {
        connect(&manager, signal, this, &PanelSource::changed);
    }
    for (const auto signal :
         {&MenuBarModel::phaseChanged, &MenuBarModel::pendingCountdownChanged}) {
        connect(&model, signal, this, &PanelSource::changed);
    }
    status.onAnyChange(this, [this] { emit changed(); });
    // The location permission and the update coordinator are optional; without them, their signals
    // are simply not followed.
    if (location) {
        connect(location, &LocationPermission::authorizationStatusChanged, this,
                &PanelSource::changed);
    }
    if (updates) {
        // What its screen is made of.
        for (const auto signal :
             {&UpdateCoordinator::policyChanged, &UpdateCoordinator::isInstallingChanged,
              &UpdateCoordinator::updateFailedChanged, &UpdateCoordinator::sessionActiveChanged}) {
            connect(updates, signal, this, &PanelSource::changed);
        }
    }
}

std::optional<Session> LivePanelSource::session() const {
    return m_manager.session();
}

bool LivePanelSource::isStarting() const {
    return m_model.phase().is<PhaseStarting>();
}

const Config& LivePanelSource::config() const {
    return m_manager.config();
}

QString LivePanelSource::countdownText() const {
    // A countdown pending in the menu bar model comes first, then the manager's own text, then
    // "Starting…" while starting, and otherwise the result is empty.
    if (const auto& pending = m_model.pendingCountdown()) {
        return *pending;
    }
    if (!m_manager.countdownText().isEmpty()) {
        return m_manager.countdownText();
    }
    return isStarting() ? tr("Starting\u2026") : QString();
}

void LivePanelSource::refresh() {
    // Both status refreshes run before the menu items and the throttled browsers are read from the
    // status.
    m_status.refreshInstant();
    m_status.refreshOnDemand();
    const QList<StatusMenu::Item> items = StatusMenu::menuItems(m_manager, m_status);
    QStringList names;
    for (const ThrottledBrowser& browser : m_status.throttledBrowsers()) {
        names << browser.name;
    }
    const std::optional<QString> throttled = StatusLines::throttleWarning(names);

    const std::optional<platform::LocationAuthorization> location =
        m_location ? std::optional(m_location->authorizationStatus()) : std::nullopt;
    PanelNotices made = PanelNotices::from(items, throttled, config().hotspotSSID, location);

    bool differs = false;
    // Each part is moved in only when it differs. changed() is emitted once, even when both parts
    // changed.
    if (made.notices != m_notices) {
        m_notices = std::move(made.notices);
        differs = true;
    }
    if (made.details != m_details) {
        m_details = std::move(made.details);
        differs = true;
    }
    if (differs) {
        emit changed();
    }
}

void LivePanelSource::update(const std::function<void(Config&)>& edit) {
    runtime::assertMainThread();
    // A copy is taken because config() returns a reference that the edit changes.
    const Config before = m_manager.config();
    // A failed edit, or a null hub, leaves nothing to notify.
    if (!m_editor.edit(edit) || !m_hub) {
        return;
    }
    const Config& after = m_manager.config();
    // Only these two settings notify the hub; any other edit notifies nothing.
    if (before.lowPowerOnLidClose != after.lowPowerOnLidClose) {
        m_hub->powerChanged();
    }
    if (before.endWhenAgentsIdle != after.endWhenAgentsIdle) {
        m_hub->agentModeChanged();
    }
}

} // namespace wyndlark::ui
