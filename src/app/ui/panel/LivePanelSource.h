#pragma once

#include "app/ui/panel/PanelSource.h"
#include "app/ui/settings/ConfigEditor.h"

namespace wyndlark {
class ConfigFile;
class SessionManager;
} // namespace wyndlark

namespace wyndlark::ui {

class MenuBarModel;
class SettingsHub;

// The status item's panel source: the session, the configuration and the countdown read live
// from the session manager and the strip's model, and the notices and details made from the
// status menu's items at each refresh (a snapshot in between). Its option switches are saved to
// config.json and passed on to the service hub. `changed` follows everything it reads. Main
// thread.
class LivePanelSource final : public PanelSource {
    Q_OBJECT

public:
    // All borrowed. `location`, `updates` and `hub` may be absent; without a hub a changed option
    // is saved and nothing else is told.
    LivePanelSource(SessionManager& manager, StatusSource& status, LocationPermission* location,
                    MenuBarModel& model, UpdateCoordinator* updates, const ConfigFile& configFile,
                    SettingsHub* hub, QObject* parent = nullptr);

    [[nodiscard]] std::optional<Session> session() const override;
    // The strip's phase is starting.
    [[nodiscard]] bool isStarting() const override;
    [[nodiscard]] const Config& config() const override;
    [[nodiscard]] QList<PanelNotice> notices() const override { return m_notices; }
    [[nodiscard]] QStringList details() const override { return m_details; }
    // The projected countdown of a start in flight, else the session's, else "Starting…" while
    // starting, else empty.
    [[nodiscard]] QString countdownText() const override;
    [[nodiscard]] StatusSource& status() const override { return m_status; }
    [[nodiscard]] LocationPermission* location() const override { return m_location; }
    [[nodiscard]] UpdateCoordinator* updates() const override { return m_updates; }
    [[nodiscard]] SessionManager& manager() const { return m_manager; }
    [[nodiscard]] MenuBarModel& model() const { return m_model; }

    void refresh() override;
    // An edit that leaves the configuration equal does nothing. Otherwise it is published and
    // saved (a failed save is logged; the change stays), then the hub re-runs the power rules if
    // Low Power on lid close changed, and the agent watch if the agent rule changed.
    void update(const std::function<void(Config&)>& edit) override;

private:
    SessionManager& m_manager;
    StatusSource& m_status;
    LocationPermission* m_location;
    MenuBarModel& m_model;
    UpdateCoordinator* m_updates;
    ConfigEditor m_editor;
    SettingsHub* m_hub;
    QList<PanelNotice> m_notices;
    QStringList m_details;
};

} // namespace wyndlark::ui
