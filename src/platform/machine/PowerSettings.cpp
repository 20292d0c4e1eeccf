/*
 * Maps <root>/sim/pmset.json to PowerSettings and back, and reads or rewrites it through
 * StateFile. parse falls back to the defaults for missing or mistyped keys, and it applies a sleep
 * revert that has fallen due. Because update also goes through parse, an expired revert is cleared
 * in the stored file when it is next changed.
 */
#include "platform/machine/PowerSettings.h"

#include "platform/StateFile.h"

#include <QJsonObject>
#include <chrono>

namespace wyndlark::platform {

namespace {

PowerSettings parse(const QJsonObject& object) {
    PowerSettings settings;
    // toInt gives 0 for a missing key, so only a stored 1 turns the setting on.
    settings.sleepDisabled = object.value(QStringLiteral("SleepDisabled")).toInt() == 1;
    const QJsonObject lowPower = object.value(QStringLiteral("lowpowermode")).toObject();
    settings.lowPowerOnBattery = lowPower.value(QStringLiteral("Battery")).toInt() == 1;
    settings.lowPowerOnAC = lowPower.value(QStringLiteral("AC")).toInt() == 1;
    const QJsonValue revertsAt = object.value(QStringLiteral("sleepDisabledRevertsAt"));
    if (revertsAt.isDouble()) {
        settings.sleepDisabledRevertsAt = runtime::wallTime(revertsAt.toDouble());
    }
    const QString key = object.value(QStringLiteral("lowPowerKey")).toString();
    // Only "powermode" is taken from the file; any other value leaves the default key.
    if (key == u"powermode") {
        settings.lowPowerKey = key;
    }
    // A revert at or before now turns SleepDisabled off and is dropped, so it applies once.
    if (settings.sleepDisabledRevertsAt &&
        *settings.sleepDisabledRevertsAt <= runtime::WallTime(std::chrono::system_clock::now())) {
        settings.sleepDisabled = false;
        settings.sleepDisabledRevertsAt.reset();
    }
    return settings;
}

QJsonObject serialise(const PowerSettings& settings) {
    QJsonObject object{
        {QStringLiteral("SleepDisabled"), settings.sleepDisabled ? 1 : 0},
        {QStringLiteral("lowpowermode"),
         QJsonObject{{QStringLiteral("AC"), settings.lowPowerOnAC ? 1 : 0},
                     {QStringLiteral("Battery"), settings.lowPowerOnBattery ? 1 : 0}}},
        {QStringLiteral("lowPowerKey"), settings.lowPowerKey},
    };
    // The time is written only when a revert is pending, so a revert that parse cleared is not
    // stored again.
    if (settings.sleepDisabledRevertsAt) {
        object.insert(QStringLiteral("sleepDisabledRevertsAt"),
                      runtime::secondsSince1970(*settings.sleepDisabledRevertsAt));
    }
    return object;
}

} // namespace

QString PowerSettings::file(const QString& root) {
    return root + QStringLiteral("/sim/pmset.json");
}

std::expected<PowerSettings, QString> PowerSettings::read(const QString& root) {
    const auto stored = StateFile::readObject(file(root));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    // A missing file gives the defaults of a fresh machine.
    return parse(stored->value_or(QJsonObject()));
}

std::expected<void, QString>
PowerSettings::update(const QString& root, const std::function<void(PowerSettings&)>& change) {
    // The read, the change and the write happen in one StateFile update that holds pmset.lock, and
    // the file is written with mode 0644.
    return StateFile::update(file(root), root + QStringLiteral("/sim/pmset.lock"), 0644,
                             [&](QJsonObject& document) {
                                 PowerSettings settings = parse(document);
                                 change(settings);
                                 document = serialise(settings);
                                 return true;
                             });
}

} // namespace wyndlark::platform
