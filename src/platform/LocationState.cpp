/*
 * Stores LocationState as a JSON document in its SimState folder. read() only decodes it, while
 * update() decodes it, applies the caller's change and writes back every field. decode() supplies
 * a default for each field on its own, so a missing or partial document still gives a complete
 * state.
 */
#include "platform/LocationState.h"

#include <QJsonObject>

namespace wyndlark::platform {

namespace {

LocationAuthorization readStatus(const QJsonObject& object, const char* key,
                                 LocationAuthorization otherwise) {
    // A missing, non-string or unknown name falls back to the given value.
    return locationAuthorizationFromString(object.value(QLatin1String(key)).toString())
        .value_or(otherwise);
}

LocationState decode(const QJsonObject& object) {
    LocationState state;
    // The current member value is passed as the fallback, so the defaults come from the
    // LocationState declaration.
    state.status = readStatus(object, "status", state.status);
    state.answer = readStatus(object, "answer", state.answer);
    // A missing or non-numeric requests count reads as 0, and a missing servicesEnabled reads as
    // true.
    state.requests = object.value(QStringLiteral("requests")).toInt(0);
    state.servicesEnabled = object.value(QStringLiteral("servicesEnabled")).toBool(true);
    return state;
}

} // namespace

SimState LocationState::store(const QString& root) {
    return SimState(QString::fromLatin1(kConcern), root);
}

std::expected<LocationState, QString> LocationState::read(const QString& root) {
    const auto document = store(root).read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    // A missing document decodes as all defaults, and reading it never stores anything.
    return decode(document->value_or(QJsonObject()));
}

std::expected<void, QString>
LocationState::update(const QString& root, const std::function<void(LocationState&)>& change) {
    return store(root).update(QString::fromLatin1(kDocument), [&](QJsonObject& document) {
        LocationState state = decode(document);
        change(state);
        // The whole object is replaced, so any key other than these four is dropped on every
        // update.
        document = QJsonObject{
            {QStringLiteral("status"), toString(state.status)},
            {QStringLiteral("answer"), toString(state.answer)},
            {QStringLiteral("requests"), state.requests},
            {QStringLiteral("servicesEnabled"), state.servicesEnabled},
        };
        return true;
    });
}

} // namespace wyndlark::platform
