/*
 * Converts a record of a running application to and from JSON and checks whether its pid still
 * names the same process. `fromJson` rejects a record without a positive numeric pid or a start
 * tick written as text, and `toJson` writes only the optional names that are present.
 * `isStillRunning` reads the kernel's current row for the pid and compares it with the recorded
 * start tick and boot id.
 */
#include "platform/RunningApplication.h"

#include "platform/KernelProcess.h"

namespace wyndlark::platform {

namespace {

// A missing, null or numeric value gives absent rather than empty text, so `toJson` later leaves
// the key out.
std::optional<QString> optionalText(const QJsonValue& value) {
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

std::optional<RunningApplication> RunningApplication::fromJson(const QJsonObject& object) {
    const QJsonValue pid = object.value(QStringLiteral("pid"));
    const QJsonValue ticks = object.value(QStringLiteral("startTicks"));
    if (!pid.isDouble() || pid.toInt() <= 0 || !ticks.isString()) {
        return std::nullopt;
    }
    bool ok = false;
    RunningApplication app;
    app.pid = pid.toInt();
    // Text that is not a whole unsigned number, such as "12a" or "", sets `ok` to false and drops
    // the record.
    app.startTicks = ticks.toString().toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    app.bundleIdentifier = optionalText(object.value(QStringLiteral("bundleIdentifier")));
    app.localizedName = optionalText(object.value(QStringLiteral("localizedName")));
    // A missing policy reads as `kRegular`, and a missing boot id reads as empty text, which
    // `isStillRunning` never accepts.
    app.activationPolicy = object.value(QStringLiteral("activationPolicy")).toInt(kRegular);
    app.bootId = object.value(QStringLiteral("bootId")).toString();
    return app;
}

QJsonObject RunningApplication::toJson() const {
    QJsonObject object{{QStringLiteral("pid"), pid},
                       {QStringLiteral("activationPolicy"), activationPolicy},
                       // A text: JSON numbers are doubles and would round a large tick count.
                       {QStringLiteral("startTicks"), QString::number(startTicks)},
                       {QStringLiteral("bootId"), bootId}};
    if (bundleIdentifier) {
        object.insert(QStringLiteral("bundleIdentifier"), *bundleIdentifier);
    }
    if (localizedName) {
        object.insert(QStringLiteral("localizedName"), *localizedName);
    }
    return object;
}

bool RunningApplication::isStillRunning() const {
    const auto row = KernelProcess::read(pid);
    // A pid reused after the process ended has a different start tick, and after a reboot the boot
    // id differs even when the ticks happen to match.
    return row && row->pid == pid && row->state != 'Z' && row->state != 'X' &&
           row->startTicks == startTicks && !bootId.isEmpty() && bootId == KernelProcess::bootId();
}

} // namespace wyndlark::platform
