/*
 * Writes an island activity as compact JSON and parses peers' JSON back, rejecting any field of
 * the wrong type or range with an IslandActivityError that names the field. Dates travel as
 * seconds from the peers' reference date, so each direction shifts by kReferenceDate. Parsing
 * checks bundle, pid, priority, startedAt, alive, presenting and trailing in that order and
 * returns the first failure.
 */
#include "app/ui/island/IslandActivity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace wyndlark::ui {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970: the peers' reference date.
constexpr double kReferenceDate = 978307200.0;
// The distant past as seconds from the reference date; distantPast adds kReferenceDate back to get
// seconds since 1970.
constexpr double kDistantPastFromReference = -63114076800.0;
std::unexpected<IslandActivityError> notAnActivity(const QString& reason) {
    return std::unexpected(IslandActivityError{reason});
}

// The whole number under `key` within [lowest, highest]. Qt keeps a number that is whole and
// fits 64 bits as an exact integer, however it was written, and any other as a double: two
// different defaults of toInteger() tell a fraction or an overflow apart exactly.
std::expected<std::int64_t, IslandActivityError> wholeNumber(const QJsonObject& object,
                                                             const QString& key,
                                                             std::int64_t lowest,
                                                             std::int64_t highest) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return notAnActivity(key + QStringLiteral(" is not a number"));
    }
    // Example: for 3 both calls return 3. For 3.5, or for 1e20, which no int64 holds, the defaults
    // 0 and 1 come back and differ. A true 0 returns 0 from both calls.
    const std::int64_t whole = value.toInteger(0);
    if (whole != value.toInteger(1) || whole < lowest || whole > highest) {
        return notAnActivity(key + QStringLiteral(" is not a whole number in range"));
    }
    return whole;
}

std::expected<bool, IslandActivityError> flag(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        return notAnActivity(key + QStringLiteral(" is not a Boolean"));
    }
    return value.toBool();
}

} // namespace

// Example: bundle "a" and pid 42 give "a#42".
QString IslandActivity::key() const {
    return bundle + QLatin1Char('#') + QString::number(pid);
}

runtime::WallTime IslandActivity::distantPast() {
    return runtime::wallTime(kReferenceDate + kDistantPastFromReference);
}

std::expected<QByteArray, IslandActivityError> IslandActivity::toJson() const {
    // startedAt is sent relative to the reference date. A NaN or infinite value here, or in
    // trailing, fails before anything is written.
    const double started = runtime::secondsSince1970(startedAt) - kReferenceDate;
    if (!std::isfinite(started) || (trailing && !std::isfinite(*trailing))) {
        return notAnActivity(QStringLiteral("a number JSON cannot hold"));
    }
    // pid and priority are stored as qint64 so they are written as exact integers, which
    // wholeNumber on the reading side requires.
    QJsonObject object{{QStringLiteral("bundle"), bundle},
                       {QStringLiteral("pid"), static_cast<qint64>(pid)},
                       {QStringLiteral("priority"), static_cast<qint64>(priority)},
                       {QStringLiteral("startedAt"), started},
                       {QStringLiteral("alive"), alive},
                       {QStringLiteral("presenting"), presenting}};
    if (trailing) {
        object.insert(QStringLiteral("trailing"), *trailing);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::expected<IslandActivity, IslandActivityError>
IslandActivity::fromJson(const QByteArray& text) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // Malformed text and valid JSON that is not an object, such as an array, fail alike.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return notAnActivity(QStringLiteral("not a JSON object"));
    }
    const QJsonObject object = document.object();

    IslandActivity activity;
    const QJsonValue bundle = object.value(QStringLiteral("bundle"));
    if (!bundle.isString()) {
        return notAnActivity(QStringLiteral("bundle is not a string"));
    }
    activity.bundle = bundle.toString();

    // pid must fit 32 bits. priority gets the full 64-bit range, so it fails only as a fraction,
    // as a number beyond 64 bits, or as a non-number.
    const auto pid =
        wholeNumber(object, QStringLiteral("pid"), std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max());
    if (!pid) {
        return std::unexpected(pid.error());
    }
    activity.pid = static_cast<std::int32_t>(*pid);

    const auto priority =
        wholeNumber(object, QStringLiteral("priority"), std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max());
    if (!priority) {
        return std::unexpected(priority.error());
    }
    activity.priority = *priority;

    const QJsonValue started = object.value(QStringLiteral("startedAt"));
    // startedAt may be fractional, unlike pid and priority; any JSON number passes, because
    // isDouble is true for all of them.
    if (!started.isDouble()) {
        return notAnActivity(QStringLiteral("startedAt is not a number"));
    }
    activity.startedAt = runtime::wallTime(kReferenceDate + started.toDouble());

    const auto alive = flag(object, QStringLiteral("alive"));
    if (!alive) {
        return std::unexpected(alive.error());
    }
    activity.alive = *alive;
    const auto presenting = flag(object, QStringLiteral("presenting"));
    if (!presenting) {
        return std::unexpected(presenting.error());
    }
    activity.presenting = *presenting;

    const QJsonValue trailing = object.value(QStringLiteral("trailing"));
    // An absent or null trailing leaves the optional empty, a number sets it, and any other type
    // fails the whole activity.
    if (trailing.isDouble()) {
        activity.trailing = trailing.toDouble();
    } else if (!trailing.isUndefined() && !trailing.isNull()) {
        return notAnActivity(QStringLiteral("trailing is not a number"));
    }
    return activity;
}

} // namespace wyndlark::ui
