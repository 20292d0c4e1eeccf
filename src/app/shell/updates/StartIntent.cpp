/*
 * Converts a held start to and from a compact JSON object, storing the request time as seconds
 * after kReferenceDate instead of after 1970. For example, a start requested 60 s after that date
 * is written as requestedAt 60 and read back by adding kReferenceDate again.
 */
#include "app/shell/updates/StartIntent.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace wyndlark {

namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr double kReferenceDate = 978307200.0;

} // namespace

QByteArray StartIntent::toJson() const {
    const QJsonObject object{
        {QStringLiteral("duration"), duration.count()},
        {QStringLiteral("requestedAt"), runtime::secondsSince1970(requestedAt) - kReferenceDate},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StartIntent> StartIntent::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Malformed text, or a top level that is not an object, gives no intent.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue duration = document.object().value(QStringLiteral("duration"));
    const QJsonValue requestedAt = document.object().value(QStringLiteral("requestedAt"));
    if (!duration.isDouble() || !requestedAt.isDouble()) {
        return std::nullopt;
    }
    // The sign of duration is not checked here; heldStart drops non-positive durations.
    return StartIntent{runtime::Seconds(duration.toDouble()),
                       runtime::wallTime(requestedAt.toDouble() + kReferenceDate)};
}

} // namespace wyndlark
