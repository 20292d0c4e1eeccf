/*
 * Setters for the test's panel source: each one replaces a single field and emits changed, so a
 * view bound to the source re-reads its state after every call. update counts each edit it is
 * given, applies it to a copy, and goes through setConfig only when the copy differs.
 */
#include "support/ui/FakePanelSource.h"

namespace wyndlark::testkit {

void FakePanelSource::setSession(std::optional<Session> session) {
    m_session = std::move(session);
    emit changed();
}

void FakePanelSource::setStarting(bool starting) {
    m_isStarting = starting;
    emit changed();
}

void FakePanelSource::setConfig(Config config) {
    m_config = std::move(config);
    emit changed();
}

void FakePanelSource::setNotices(const QStringList& texts) {
    m_notices.clear();
    for (const QString& text : texts) {
        // Each text fills both of the notice's first two fields, and both optional parts stay
        // empty.
        m_notices.push_back(ui::PanelNotice{text, text, std::nullopt, std::nullopt});
    }
    emit changed();
}

void FakePanelSource::setNoticesWithActions(QList<ui::PanelNotice> notices) {
    m_notices = std::move(notices);
    emit changed();
}

void FakePanelSource::setDetails(QStringList details) {
    m_details = std::move(details);
    emit changed();
}

void FakePanelSource::setCountdownText(QString text) {
    m_countdownText = std::move(text);
    emit changed();
}

void FakePanelSource::setLocation(std::optional<platform::LocationAuthorization> status,
                                  std::function<void()> request) {
    // An absent status drops the permission, and a present one builds a new object. Either way the
    // old one is destroyed, so pointers taken from location() go stale.
    m_location =
        status ? std::make_unique<LocationPermission>(*status, std::move(request)) : nullptr;
    emit changed();
}

void FakePanelSource::setUpdates(UpdateCoordinator* updates) {
    m_updates = updates;
    emit changed();
}

void FakePanelSource::update(const std::function<void(Config&)>& edit) {
    ++m_updateCount;
    Config edited = m_config;
    edit(edited);
    // An edit that leaves the configuration equal is still counted but emits nothing.
    if (edited != m_config) {
        setConfig(std::move(edited));
    }
}

} // namespace wyndlark::testkit
