/*
 * Keeps the latest battery reading, charging flag and thermal state, and calls m_onChange only
 * when one of them changes. start() takes a first reading and subscribes to power-source and
 * thermal notifications; stop() undoes both and cancels the recheck. While the battery reads as
 * unreadable, a timer re-reads it after m_recheckDelay, and each unreadable reading that follows
 * another raises the miss count, at most to 2. classify() turns the system's power-source
 * descriptions into a reading, so that it can run on given data.
 */
#include "app/power/PowerMonitor.h"

#include "platform/PowerSourceNotification.h"
#include "platform/PowerSources.h"
#include "platform/SmartBattery.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"

#include <QJsonArray>
#include <QPointer>
#include <cmath>

namespace wyndlark {

namespace {

// 2^63 as a double: the first value a 64-bit integer cannot hold.
constexpr double kInt64Limit = 9223372036854775808.0;

// An integer as the system's power-source descriptions give one: a number with no fractional
// part that fits a 64-bit integer.
std::optional<qint64> integerValue(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Rejects values that are not whole numbers or that fall outside a 64-bit integer: 42.5 and
    // 2^63 give none, while 42.0 gives 42.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -kInt64Limit ||
        number >= kInt64Limit) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

// A number property of the battery service read as a 64-bit integer; a fraction is cut off.
std::optional<qint64> numberProperty(const platform::SmartBattery& battery, const QString& key) {
    const QJsonValue value = battery.property(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Truncates toward zero before checking the range: 12.9 gives 12 and -3.7 gives -3.
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || number < -kInt64Limit || number >= kInt64Limit) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

QString powerText(bool charging) {
    return charging ? QStringLiteral("charging") : QStringLiteral("on battery");
}

} // namespace

PowerMonitor::PowerMonitor(runtime::Clock& clock, Reader reader, runtime::Seconds recheckDelay,
                           QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_thermalState(platform::ProcessThermalState::current())
    , m_reader(std::move(reader))
    , m_recheckDelay(recheckDelay) {}

PowerMonitor::~PowerMonitor() {
    // Stops first, so no notification or timer reaches a destroyed monitor.
    stop();
}

void PowerMonitor::start() {
    // A second start is a no-op until stop.
    if (m_running) {
        return;
    }
    m_running = true;
    // Cleared first so that refresh() takes the new reading even when a previous run left an
    // unreadable battery with its miss count.
    m_battery = BatteryStatus::None{};
    refresh();
    m_thermalState = platform::ProcessThermalState::current();

    // The flag tells stop() that the source is delivering this call; the QPointer keeps it from
    // being written once the monitor has been destroyed inside handleBattery.
    m_source = platform::PowerSourceNotification::create([this] {
        const QPointer<PowerMonitor> self(this);
        m_inSourceCallback = true;
        handleBattery();
        if (self) {
            m_inSourceCallback = false;
        }
    });
    // The monitor carries on without battery notifications; the battery is still re-read by the
    // recheck timer while it is unreadable.
    if (!m_source) {
        Log::error(QStringLiteral("power monitor: IOPSNotificationCreateRunLoopSource failed"));
    }
    // The notification arrives on a thread of the system's choosing; the state is handled on
    // the main thread, and only while this monitor exists.
    const QPointer<PowerMonitor> self(this);
    m_thermalObserver = platform::ProcessThermalState::addObserver([self] {
        runtime::postToMainThread([self] {
            if (self) {
                self->handleThermal();
            }
        });
    });

    Log::info(QStringLiteral("power monitor started (battery ") + describe(m_battery) +
              QStringLiteral(", ") + powerText(m_isCharging) + QStringLiteral(", thermal ") +
              thermalName(m_thermalState) + u')');
}

void PowerMonitor::refresh() {
    const Reading reading = m_reader();
    // An unreadable battery stays as stored, with its count of misses: only a notification or a
    // re-read counts a miss.
    if (!(reading.battery.as<BatteryStatus::Unreadable>() &&
          m_battery.as<BatteryStatus::Unreadable>())) {
        m_battery = reading.battery;
    }
    m_isCharging = reading.charging;
    // A recheck already pending keeps its time instead of being pushed back.
    if (!m_recheck) {
        scheduleRecheckIfUnreadable();
    }
}

void PowerMonitor::scheduleRecheckIfUnreadable() {
    // Any pending recheck is cancelled first, so at most one is ever pending.
    if (m_recheck) {
        m_clock.cancel(*m_recheck);
        m_recheck.reset();
    }
    if (!m_running || !m_battery.as<BatteryStatus::Unreadable>()) {
        return;
    }
    const QPointer<PowerMonitor> self(this);
    m_recheck = m_clock.schedule(m_recheckDelay, [self] {
        if (self) {
            // Forgotten before handleBattery, which schedules again, so that an id that has
            // already fired is never cancelled.
            self->m_recheck.reset();
            self->handleBattery();
        }
    });
}

void PowerMonitor::stop() {
    // Cleared first so that nothing run during the stop schedules a new recheck.
    m_running = false;
    if (m_recheck) {
        m_clock.cancel(*m_recheck);
        m_recheck.reset();
    }
    if (m_source) {
        m_source->stop();
        if (m_inSourceCallback) {
            // The source is delivering this very call: it goes once that has returned.
            m_source.release()->deleteLater();
        } else {
            m_source.reset();
        }
    }
    if (m_thermalObserver) {
        platform::ProcessThermalState::removeObserver(*m_thermalObserver);
        m_thermalObserver.reset();
    }
}

void PowerMonitor::handleBattery() {
    const BatteryStatus oldBattery = m_battery;
    const bool oldCharging = m_isCharging;
    const Reading reading = m_reader();
    const auto* oldMiss = oldBattery.as<BatteryStatus::Unreadable>();
    if (reading.battery.as<BatteryStatus::Unreadable>() && oldMiss) {
        // An unreadable reading after another raises the count, capped at 2: Unreadable{1} then a
        // miss gives 2, and a third miss still gives 2.
        m_battery = BatteryStatus::Unreadable{std::min(oldMiss->misses + 1, 2)};
    } else {
        m_battery = reading.battery;
    }
    m_isCharging = reading.charging;
    // Called on every reading, so the recheck delay starts again from now.
    scheduleRecheckIfUnreadable();
    // No callback when nothing changed; a third miss with the same charging state fires nothing.
    if (m_battery == oldBattery && m_isCharging == oldCharging) {
        return;
    }
    Log::info(QStringLiteral("battery ") + describe(m_battery) + u' ' + powerText(m_isCharging));
    if (m_onChange) {
        m_onChange();
    }
}

void PowerMonitor::handleThermal() {
    // Reads the current state rather than trusting the notification, and ignores a notification
    // that brings no change.
    const platform::ThermalState state = platform::ProcessThermalState::current();
    if (state == m_thermalState) {
        return;
    }
    m_thermalState = state;
    Log::info(QStringLiteral("thermal state ") + thermalName(state));
    if (m_onChange) {
        m_onChange();
    }
}

PowerMonitor::Reading PowerMonitor::readBattery() {
    // A failed list gives no descriptions, and entries that are not objects are skipped; classify
    // then falls back on the battery service.
    QList<QJsonObject> descriptions;
    if (const auto list = platform::PowerSources::copyList()) {
        for (const QJsonValue& source : *list) {
            if (source.isObject()) {
                descriptions << source.toObject();
            }
        }
    }
    return classify(
        descriptions, [] { return platform::SmartBattery::find().has_value(); },
        &PowerMonitor::externalPowerConnected);
}

PowerMonitor::Reading
PowerMonitor::classify(const QList<QJsonObject>& sources,
                       const std::function<bool()>& hasBatteryService,
                       const std::function<std::optional<bool>()>& externalPowerConnected) {
    // Only the first internal battery found counts.
    const auto internal = std::find_if(sources.begin(), sources.end(), [](const QJsonObject& s) {
        const QJsonValue type = s.value(QStringLiteral("Type"));
        return type.isString() && type.toString() == u"InternalBattery";
    });
    if (internal == sources.end()) {
        // No description and no battery service means a Mac without a battery, reported as not
        // charging.
        if (!hasBatteryService()) {
            return {BatteryStatus::None{}, false};
        }
        // A battery service without a description is read as a first miss; it counts as charging
        // only when ExternalConnected is true, so unknown counts as not charging.
        return {BatteryStatus::Unreadable{1}, externalPowerConnected() == true};
    }
    const QJsonValue state = internal->value(QStringLiteral("Power Source State"));
    const bool onAC = state.isString() && state.toString() == u"AC Power";
    const QJsonValue flag = internal->value(QStringLiteral("Is Charging"));
    // On AC power the battery counts as charging even when "Is Charging" is false.
    const bool charging = onAC || (flag.isBool() && flag.toBool());
    const auto current = integerValue(internal->value(QStringLiteral("Current Capacity")));
    const auto maximum = integerValue(internal->value(QStringLiteral("Max Capacity")));
    // A missing capacity or a maximum of 0 or less gives a first miss instead of a percentage.
    if (current && maximum && *maximum > 0) {
        // Half away from zero, as the system rounds.
        const double percent =
            std::round(static_cast<double>(*current) / static_cast<double>(*maximum) * 100.0);
        // Guards the cast against ratios too large for a 64-bit integer.
        if (percent >= -kInt64Limit && percent < kInt64Limit) {
            return {BatteryStatus::Percent{static_cast<qint64>(percent)}, charging};
        }
    }
    return {BatteryStatus::Unreadable{1}, charging};
}

std::optional<bool> PowerMonitor::externalPowerConnected() {
    const auto battery = platform::SmartBattery::find();
    if (!battery) {
        return std::nullopt;
    }
    const QJsonValue connected = battery->property(QStringLiteral("ExternalConnected"));
    // A missing or non-Boolean property gives none rather than false.
    if (!connected.isBool()) {
        return std::nullopt;
    }
    return connected.toBool();
}

QString PowerMonitor::describe(const BatteryStatus& battery) {
    if (const auto* percent = battery.as<BatteryStatus::Percent>()) {
        return QString::number(percent->value) + u'%';
    }
    if (const auto* unreadable = battery.as<BatteryStatus::Unreadable>()) {
        return QStringLiteral("unreadable (miss ") + QString::number(unreadable->misses) + u')';
    }
    return QStringLiteral("n/a (no battery)");
}

std::optional<double> PowerMonitor::readInstantWatts() {
    const auto battery = platform::SmartBattery::find();
    if (!battery) {
        return std::nullopt;
    }
    auto amperage = numberProperty(*battery, QStringLiteral("InstantAmperage"));
    const auto voltage = numberProperty(*battery, QStringLiteral("Voltage"));
    if (!amperage || !voltage) {
        return std::nullopt;
    }
    // The register is 32 bits wide: a discharge arrives as the unsigned pattern of a negative
    // current.
    constexpr qint64 kTwo31 = qint64(1) << 31;
    constexpr qint64 kTwo32 = qint64(1) << 32;
    // For example, 4294967196 becomes -100; values below 2^31 are left as they are.
    if (*amperage >= kTwo31 && *amperage < kTwo32) {
        *amperage -= kTwo32;
    }
    // The product divided by a million: an amperage of -1500 and a voltage of 12000 give -18.0,
    // negative while discharging.
    return static_cast<double>(*amperage) * static_cast<double>(*voltage) / 1'000'000.0;
}

QString PowerMonitor::thermalName(platform::ThermalState state) {
    switch (state) {
    case platform::ThermalState::nominal:
        return QStringLiteral("nominal");
    case platform::ThermalState::fair:
        return QStringLiteral("fair");
    case platform::ThermalState::serious:
        return QStringLiteral("serious");
    case platform::ThermalState::critical:
        return QStringLiteral("critical");
    }
    // Reached only for a value outside the four states named above.
    return QStringLiteral("unknown");
}

} // namespace wyndlark
