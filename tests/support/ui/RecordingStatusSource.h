#pragma once

#include "app/shell/status/PlaceholderStatus.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

// A status source whose facts a test sets through `values`, which records the refreshes and
// relaunches asked of it in `calls` ("refreshInstant", "refreshOnDemand", "relaunch <bundle>")
// and gives the watts and the Location permission the test chose.
class RecordingStatusSource final : public StatusSource {
    Q_OBJECT

public:
    explicit RecordingStatusSource(QObject* parent = nullptr);

    [[nodiscard]] bool lidClosed() const override { return values.lidClosed(); }
    [[nodiscard]] OptionalPercent batteryPercent() const override {
        return values.batteryPercent();
    }
    [[nodiscard]] bool isCharging() const override { return values.isCharging(); }
    [[nodiscard]] OptionalSSID wifiSSID() const override { return values.wifiSSID(); }
    [[nodiscard]] OptionalGap lastGap() const override { return values.lastGap(); }
    [[nodiscard]] int frozenCount() const override { return values.frozenCount(); }
    [[nodiscard]] bool dockerPaused() const override { return values.dockerPaused(); }
    [[nodiscard]] ThrottledBrowsers throttledBrowsers() const override {
        return values.throttledBrowsers();
    }
    [[nodiscard]] QStringList relaunchProblems() const override {
        return values.relaunchProblems();
    }
    [[nodiscard]] OptionalHotspotPasswordReport hotspotPasswordReport() const override {
        return values.hotspotPasswordReport();
    }

    void refreshOnDemand() override { calls << QStringLiteral("refreshOnDemand"); }
    void refreshInstant() override { calls << QStringLiteral("refreshInstant"); }
    [[nodiscard]] std::optional<double> instantWatts() override { return watts; }
    void relaunchUnthrottled(ThrottledBrowser browser) override {
        calls << QStringLiteral("relaunch ") + browser.bundleId;
    }
    [[nodiscard]] LocationPermission* locationPermission() const override { return location; }

    // Its signals are this source's.
    PlaceholderStatus values;
    QStringList calls;
    std::optional<double> watts;
    // Borrowed; none by default.
    LocationPermission* location = nullptr;
};

} // namespace wyndlark::testkit
