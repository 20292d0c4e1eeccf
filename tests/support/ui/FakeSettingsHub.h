#pragma once

#include "app/shell/status/SystemStatus.h"
#include "app/ui/settings/SettingsHub.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace wyndlark::testkit {

// The settings' hub: records the actions in order ("powerChanged", "agentModeChanged"), holds a
// status the test writes, and answers the Wi-Fi name with `ssid` as it is at each call. Main
// thread.
class FakeSettingsHub final : public ui::SettingsHub {
public:
    struct PasswordChange {
        HotspotPasswordChange change;
        QString configuredSSID;
        friend bool operator==(const PasswordChange&, const PasswordChange&) = default;
    };

    void powerChanged() override { calls << QStringLiteral("powerChanged"); }
    void agentModeChanged() override { calls << QStringLiteral("agentModeChanged"); }
    SystemStatus& status() override { return systemStatus; }
    QCoro::Task<std::optional<QString>> currentSSID() override {
        ++ssidQueries;
        std::optional<QString> answer = ssid;
        co_return answer;
    }
    void hotspotPasswordChanged(const HotspotPasswordChange& change,
                                const QString& configuredSSID) override {
        passwordChanges.push_back({change, configuredSSID});
    }

    [[nodiscard]] qsizetype count(const QString& call) const { return calls.count(call); }

    QStringList calls;
    int ssidQueries = 0;
    std::optional<QString> ssid;
    SystemStatus systemStatus;
    std::vector<PasswordChange> passwordChanges;
};

} // namespace wyndlark::testkit
