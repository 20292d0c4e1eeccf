/*
 * Converts look settings to and from their JSON document and turns them into three lines for
 * people; reading and storing come from the SimDocument base, whose `stored` supplies describe's
 * value or error.
 */
#include "platform/LookSettings.h"

namespace wyndlark::platform {

// A missing or non-string "appearance" gives "light" and a missing or non-boolean option gives
// false, so an empty object yields the defaults.
LookSettings LookSettings::fromJson(const QJsonObject& document) {
    LookSettings settings;
    settings.appearance =
        document.value(QStringLiteral("appearance")).toString(QStringLiteral("light"));
    settings.reduceMotion = document.value(QStringLiteral("reduceMotion")).toBool();
    settings.increaseContrast = document.value(QStringLiteral("increaseContrast")).toBool();
    return settings;
}

QJsonObject LookSettings::toJson() const {
    return {{QStringLiteral("appearance"), appearance},
            {QStringLiteral("reduceMotion"), reduceMotion},
            {QStringLiteral("increaseContrast"), increaseContrast}};
}

// Passes the read error on instead of describing the defaults, so a file that cannot be read is
// not shown as light with both options off.
std::expected<QStringList, QString> LookSettings::describe(const QString& root) {
    const auto stored = LookSettings::stored(root);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    const LookSettings& settings = *stored;
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    return QStringList{QStringLiteral("appearance ") + settings.appearance,
                       QStringLiteral("reduce motion ") + onOff(settings.reduceMotion),
                       QStringLiteral("increase contrast ") + onOff(settings.increaseContrast)};
}

} // namespace wyndlark::platform
