#pragma once

#include "app/ui/panel/PanelSource.h"

namespace wyndlark {
class SessionManager;
}

namespace wyndlark::ui {

class MenuBarModel;

// The island's source read straight from the session manager, the strip's model and the live
// status, with no notices or details: what the island shows until the panel's own source reads
// the status lines too. Main thread.
class SessionPanelSource final : public PanelSource {
    Q_OBJECT

public:
    SessionPanelSource(SessionManager& manager, const MenuBarModel& model, StatusSource& status,
                       LocationPermission* location, QObject* parent = nullptr);

    [[nodiscard]] std::optional<Session> session() const override;
    [[nodiscard]] bool isStarting() const override;
    [[nodiscard]] const Config& config() const override;
    [[nodiscard]] QList<PanelNotice> notices() const override { return {}; }
    [[nodiscard]] QStringList details() const override { return {}; }
    [[nodiscard]] QString countdownText() const override;
    [[nodiscard]] StatusSource& status() const override { return m_status; }
    [[nodiscard]] LocationPermission* location() const override { return m_location; }

private:
    SessionManager& m_manager;
    const MenuBarModel& m_model;
    StatusSource& m_status;
    LocationPermission* m_location;
};

} // namespace wyndlark::ui
