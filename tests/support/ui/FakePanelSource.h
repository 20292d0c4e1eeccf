#pragma once

#include "app/network/LocationPermission.h"
#include "app/shell/status/PlaceholderStatus.h"
#include "app/ui/panel/PanelSource.h"

#include <memory>

namespace wyndlark::testkit {

// A panel source a test sets field by field; every set emits `changed`, as the live one does
// after a change. Its status is a placeholder the test edits through `statusValues()`; it has no
// Location permission until `setLocation` gives it one.
class FakePanelSource final : public ui::PanelSource {
    Q_OBJECT

public:
    using PanelSource::PanelSource;

    [[nodiscard]] std::optional<Session> session() const override { return m_session; }
    [[nodiscard]] bool isStarting() const override { return m_isStarting; }
    [[nodiscard]] const Config& config() const override { return m_config; }
    [[nodiscard]] QList<ui::PanelNotice> notices() const override { return m_notices; }
    [[nodiscard]] QStringList details() const override { return m_details; }
    [[nodiscard]] QString countdownText() const override { return m_countdownText; }
    [[nodiscard]] StatusSource& status() const override { return m_status; }
    [[nodiscard]] LocationPermission* location() const override { return m_location.get(); }
    void refresh() override { ++m_refreshes; }

    void setSession(std::optional<Session> session);
    void setStarting(bool starting);
    void setConfig(Config config);
    // Notices with these texts and no action.
    void setNotices(const QStringList& texts);
    void setDetails(QStringList details);
    void setCountdownText(QString text);
    [[nodiscard]] PlaceholderStatus& statusValues() { return m_status; }
    // A permission with this status whose requests call `request` (by default nothing); absent
    // takes it away.
    void setLocation(
        std::optional<platform::LocationAuthorization> status,
        std::function<void()> request = [] {});
    // How often the source was asked to read again.
    [[nodiscard]] int refreshes() const { return m_refreshes; }

private:
    std::optional<Session> m_session;
    bool m_isStarting = false;
    Config m_config;
    QList<ui::PanelNotice> m_notices;
    QStringList m_details;
    QString m_countdownText;
    mutable PlaceholderStatus m_status;
    std::unique_ptr<LocationPermission> m_location;
    int m_refreshes = 0;
};

} // namespace wyndlark::testkit
