#include "platform/LocationState.h"

#include <QJsonObject>

namespace wyndlark::platform {

namespace {

LocationAuthorization readStatus(const QJsonObject& object, const char* key,
                                 LocationAuthorization otherwise) {
    return locationAuthorizationFromString(object.value(QLatin1String(key)).toString())
        .value_or(otherwise);
}

LocationState decode(const QJsonObject& object) {
    LocationState state;
    state.status = readStatus(object, "status", state.status);
    state.answer = readStatus(object, "answer", state.answer);
    state.requests = object.value(QStringLiteral("requests")).toInt(0);
    return state;
}

} // namespace

SimState LocationState::store(const QString& root) {
    return SimState(QString::fromLatin1(kConcern), root);
}

LocationState LocationState::read(const QString& root) {
    return decode(store(root).read(QString::fromLatin1(kDocument)).value_or(QJsonObject()));
}

bool LocationState::update(const QString& root, const std::function<void(LocationState&)>& change) {
    return store(root)
        .update(QString::fromLatin1(kDocument),
                [&](QJsonObject& document) {
                    LocationState state = decode(document);
                    change(state);
                    document = QJsonObject{
                        {QStringLiteral("status"), toString(state.status)},
                        {QStringLiteral("answer"), toString(state.answer)},
                        {QStringLiteral("requests"), state.requests},
                    };
                    return true;
                })
        .has_value();
}

} // namespace wyndlark::platform
