/*
 * Writes and reads the simulated battery and thermal state as JSON files kept by SimState under
 * the power-sources concern. Each battery setter builds a power-source list and an optional
 * smart-battery entry, and store replaces the whole file with them. describe reads that file back
 * and reports the first internal battery's charge and charging state, then the thermal state.
 */
#include "platform/machine/SimulatedPower.h"

#include "platform/PowerSources.h"
#include "platform/SimState.h"
#include "platform/SmartBattery.h"

#include <QJsonArray>
#include <QJsonObject>

namespace wyndlark::platform {

namespace {

SimState powerState(const QString& root) {
    return SimState(QString::fromLatin1(PowerSources::kConcern), root);
}

// The battery service as the hardware reports it: a discharge is a negative current, which the
// registry holds as the unsigned 32-bit pattern of that value.
QJsonObject smartBattery(bool charging) {
    // A discharge of 1500 mA is stored as 4294967296 − 1500 = 4294965796, the unsigned 32-bit
    // pattern of −1500; charging stores 1500.
    constexpr qint64 kMilliamperes = 1500;
    return {
        {QStringLiteral("ExternalConnected"), charging},
        {QStringLiteral("InstantAmperage"),
         charging ? kMilliamperes : (qint64(1) << 32) - kMilliamperes},
        {QStringLiteral("Voltage"), 12000},
    };
}

QJsonObject internalBattery(bool charging) {
    return {
        {QStringLiteral("Type"), QStringLiteral("InternalBattery")},
        {QStringLiteral("Name"), QStringLiteral("InternalBattery-0")},
        {QStringLiteral("Power Source State"),
         charging ? QStringLiteral("AC Power") : QStringLiteral("Battery Power")},
        {QStringLiteral("Is Charging"), charging},
    };
}

// The whole document is replaced on each call, and without a battery the smart-battery key is left
// out entirely.
std::expected<void, QString> store(const QString& root, const QJsonArray& sources,
                                   const std::optional<QJsonObject>& battery) {
    QJsonObject document{{QString::fromLatin1(PowerSources::kListKey), sources}};
    if (battery) {
        document.insert(QString::fromLatin1(SmartBattery::kKey), *battery);
    }
    return powerState(root).write(QString::fromLatin1(PowerSources::kFile), document);
}

QString chargingText(const QJsonObject& source) {
    // Either flag counts as charging.
    const bool charging =
        source.value(QStringLiteral("Is Charging")).toBool() ||
        source.value(QStringLiteral("Power Source State")).toString() == u"AC Power";
    return charging ? QStringLiteral("charging") : QStringLiteral("on battery");
}

std::expected<QString, QString> describeBattery(const QString& root) {
    const auto stored = powerState(root).read(QString::fromLatin1(PowerSources::kFile));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    const auto& document = *stored;
    if (!document) {
        return QStringLiteral("battery none");
    }
    const QJsonArray sources = document->value(QLatin1String(PowerSources::kListKey)).toArray();
    // The first internal battery decides the line; any later ones are ignored.
    for (const QJsonValue& value : sources) {
        const QJsonObject source = value.toObject();
        if (source.value(QStringLiteral("Type")).toString() != u"InternalBattery") {
            continue;
        }
        const QJsonValue current = source.value(QStringLiteral("Current Capacity"));
        const QJsonValue maximum = source.value(QStringLiteral("Max Capacity"));
        // A maximum of 0 would divide by zero, so it counts as unreadable. With current 50 and
        // maximum 100 the line reads "battery 50%"; 1 of 3 gives 33.3333 at six significant
        // digits.
        if (current.isDouble() && maximum.isDouble() && maximum.toDouble() > 0) {
            return QStringLiteral("battery %1%, %2")
                .arg(QString::number(current.toDouble() / maximum.toDouble() * 100.0, 'g', 6),
                     chargingText(source));
        }
        return QStringLiteral("battery unreadable, ") + chargingText(source);
    }
    // A smart-battery entry with no internal source in the list is reported separately from having
    // no battery.
    if (document->value(QLatin1String(SmartBattery::kKey)).isObject()) {
        return QStringLiteral("battery unreadable, no power source");
    }
    return QStringLiteral("battery none");
}

} // namespace

std::expected<void, QString> SimulatedPower::setBattery(const QString& root, int percent,
                                                        bool charging) {
    QJsonObject source = internalBattery(charging);
    source.insert(QStringLiteral("Current Capacity"), percent);
    source.insert(QStringLiteral("Max Capacity"), 100);
    return store(root, QJsonArray{source}, smartBattery(charging));
}

// Leaves out both capacities, so describe reports the battery as unreadable.
std::expected<void, QString> SimulatedPower::setUnreadable(const QString& root, bool charging) {
    return store(root, QJsonArray{internalBattery(charging)}, smartBattery(charging));
}

// An empty list and no smart-battery entry read back as "battery none".
std::expected<void, QString> SimulatedPower::setNoBattery(const QString& root) {
    return store(root, QJsonArray{}, std::nullopt);
}

std::expected<void, QString> SimulatedPower::setThermal(const QString& root, ThermalState state) {
    return powerState(root).write(
        QString::fromLatin1(ProcessThermalState::kFile),
        {{QStringLiteral("state"), ProcessThermalState::storedName(state)}});
}

std::expected<QStringList, QString> SimulatedPower::describe(const QString& root) {
    const auto battery = describeBattery(root);
    if (!battery) {
        return std::unexpected(battery.error());
    }
    const auto thermal = powerState(root).read(QString::fromLatin1(ProcessThermalState::kFile));
    if (!thermal) {
        return std::unexpected(thermal.error());
    }
    // With no thermal file the state is shown as nominal's stored name.
    const QString state = *thermal ? (*thermal)->value(QStringLiteral("state")).toString()
                                   : ProcessThermalState::storedName(ThermalState::nominal);
    return QStringList{*battery, QStringLiteral("thermal ") + state};
}

} // namespace wyndlark::platform
