/*
 * Adapts the session manager and the strip's model to the panel-source interface. The session,
 * config and countdown come from the manager, and "starting" comes from the model's phase. Three
 * manager signals and one model signal are all forwarded as changed().
 */
#include "app/ui/views/SessionPanelSource.h"

#include "app/session/SessionManager.h"
#include "app/ui/strip/MenuBarModel.h"

namespace wyndlark::ui {

SessionPanelSource::SessionPanelSource(SessionManager& manager, const MenuBarModel& model,
                                       StatusSource& status, LocationPermission* location,
                                       QObject* parent)
    : PanelSource(parent)
    , m_manager(manager)
    , m_model(model)
    , m_status(status)
    , m_location(location) {
    connect(&manager, &SessionManager::sessionChanged, this, &PanelSource::changed);
    connect(&manager, &SessionManager::configChanged, this, &PanelSource::changed);
    connect(&manager, &SessionManager::countdownTextChanged, this, &PanelSource::changed);
    connect(&model, &MenuBarModel::phaseChanged, this, &PanelSource::changed);
}

std::optional<Session> SessionPanelSource::session() const {
    return m_manager.session();
}

// Starting is read from the strip's phase, not from the manager.
bool SessionPanelSource::isStarting() const {
    return m_model.phase().is<PhaseStarting>();
}

const Config& SessionPanelSource::config() const {
    return m_manager.config();
}

QString SessionPanelSource::countdownText() const {
    return m_manager.countdownText();
}

} // namespace wyndlark::ui
