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
    [[nodiscard]] UpdateCoordinator* updates() const override { return m_updates; }
    // Counted; the notices and details stay as set.
    void refresh() override { ++m_refreshCount; }
    // Counted, and applied to the configuration; emits `changed` when it changed.
    void update(const std::function<void(Config&)>& edit) override;

    void setSession(std::optional<Session> session);
    void setStarting(bool starting);
    void setConfig(Config config);
    // Notices with these texts and no action.
    void setNotices(const QStringList& texts);
    // Notices as given, actions and all.
    void setNoticesWithActions(QList<ui::PanelNotice> notices);
    void setDetails(QStringList details);
    void setCountdownText(QString text);
    [[nodiscard]] PlaceholderStatus& statusValues() { return m_status; }
    // A permission with this status whose requests call `request` (by default nothing); absent
    // takes it away.
    void setLocation(
        std::optional<platform::LocationAuthorization> status,
        std::function<void()> request = [] {});
    // Borrowed; absent takes it away.
    void setUpdates(UpdateCoordinator* updates);
    [[nodiscard]] int refreshCount() const { return m_refreshCount; }
    [[nodiscard]] int updateCount() const { return m_updateCount; }

private:
    std::optional<Session> m_session;
    bool m_isStarting = false;
    Config m_config;
    QList<ui::PanelNotice> m_notices;
    QStringList m_details;
    QString m_countdownText;
    mutable PlaceholderStatus m_status;
    std::unique_ptr<LocationPermission> m_location;
    UpdateCoordinator* m_updates = nullptr;
    int m_refreshCount = 0;
    int m_updateCount = 0;
};

} // namespace wyndlark::testkit
