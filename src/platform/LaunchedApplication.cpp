/*
 * Converts one launched-application record to and from its JSON object, and rejects any object
 * whose fields are missing, of the wrong type or out of range.
 */
#include "platform/LaunchedApplication.h"

namespace wyndlark::platform {

QJsonObject LaunchedApplication::toJson() const {
    return {
        {QStringLiteral("pid"), pid},
        {QStringLiteral("bundleId"), bundleId},
        {QStringLiteral("name"), name},
        // As text: a JSON number cannot carry every 64-bit value.
        {QStringLiteral("startTicks"), QString::number(startTicks)},
    };
}

std::optional<LaunchedApplication> LaunchedApplication::fromJson(const QJsonObject& object) {
    const QJsonValue pid = object.value(QStringLiteral("pid"));
    const QJsonValue bundleId = object.value(QStringLiteral("bundleId"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue ticks = object.value(QStringLiteral("startTicks"));
    // All four keys must have the JSON types toJson writes: a number for pid and text for the
    // other three.
    if (!pid.isDouble() || !bundleId.isString() || !name.isString() || !ticks.isString()) {
        return std::nullopt;
    }
    bool ok = false;
    LaunchedApplication application;
    // Example: "123456" parses, while "12x" or an empty text sets ok to false and the record is
    // rejected.
    application.startTicks = ticks.toString().toULongLong(&ok);
    // A fractional pid such as 3.5 is not integral, so it reads as -1 and fails the range check.
    const qint64 pidValue = pid.toInteger(-1);
    // Only pids from 1 to 2147483647 are accepted.
    if (!ok || pidValue < 1 || pidValue > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    application.pid = static_cast<qint32>(pidValue);
    application.bundleId = bundleId.toString();
    application.name = name.toString();
    return application;
}

} // namespace wyndlark::platform
