#pragma once

#include "app/power/BatteryStatus.h"
#include "platform/ProcessThermalState.h"
#include "runtime/Clock.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

namespace platform {
class PowerSourceNotification;
}

// Keeps the battery reading, whether the Mac is on external power, and the thermal state, and
// calls one handler when any of them changes. Woken by the power-source notification and the
// thermal-state notification; an unreadable battery is read again every `recheckDelay`, so that
// it is confirmed (a second miss) or cleared without waiting for a notification. Main thread.
class PowerMonitor final : public QObject {
    Q_OBJECT

public:
    struct Reading {
        BatteryStatus battery = BatteryStatus::None{};
        // On external power or charging.
        bool charging = false;
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    // One battery reading; callable from any thread.
    using Reader = std::function<Reading()>;

    // The reader is not called yet; the thermal state is read now.
    explicit PowerMonitor(runtime::Clock& clock, Reader reader = &PowerMonitor::readBattery,
                          runtime::Seconds recheckDelay = runtime::Seconds(30),
                          QObject* parent = nullptr);
    ~PowerMonitor() override;

    // Starts watching; nothing when already running.
    void start();
    // Reads the battery again now, without a log line and without calling the handler.
    void refresh();
    // (Re)schedules the re-read of an unreadable battery.
    void scheduleRecheckIfUnreadable();
    // Stops watching; safe when not running. The readings keep their last values.
    void stop();

    [[nodiscard]] const BatteryStatus& battery() const { return m_battery; }
    [[nodiscard]] bool isCharging() const { return m_isCharging; }
    [[nodiscard]] platform::ThermalState thermalState() const { return m_thermalState; }
    // Called after the battery reading, the power flag or the thermal state changed.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // One battery reading from the system's power sources and battery service.
    [[nodiscard]] static Reading readBattery();
    // The decision over the power sources' descriptions: the first internal battery gives the
    // reading; without one, a battery service means an unreadable battery (charging only when
    // external power is known to be connected) and none means no battery. The functions are
    // asked only when needed.
    [[nodiscard]] static Reading
    classify(const QList<QJsonObject>& sources, const std::function<bool()>& hasBatteryService,
             const std::function<std::optional<bool>()>& externalPowerConnected);
    // The battery service's "ExternalConnected"; absent without a service or a Boolean.
    [[nodiscard]] static std::optional<bool> externalPowerConnected();
    // "84%", "unreadable (miss 2)", "n/a (no battery)".
    [[nodiscard]] static QString describe(const BatteryStatus& battery);
    // The battery's instantaneous power in watts (negative while discharging); absent when the
    // battery service or its numbers are missing.
    [[nodiscard]] static std::optional<double> readInstantWatts();
    // "nominal", "fair", "serious", "critical", or "unknown".
    [[nodiscard]] static QString thermalName(platform::ThermalState state);

private:
    void handleBattery();
    void handleThermal();

    runtime::Clock& m_clock;
    BatteryStatus m_battery = BatteryStatus::None{};
    bool m_isCharging = false;
    platform::ThermalState m_thermalState;
    std::function<void()> m_onChange;
    Reader m_reader;
    runtime::Seconds m_recheckDelay;
    std::unique_ptr<platform::PowerSourceNotification> m_source;
    std::optional<platform::ProcessThermalState::ObserverId> m_thermalObserver;
    bool m_running = false;
    bool m_inSourceCallback = false;
    std::optional<runtime::TimerId> m_recheck;
};

} // namespace wyndlark
