#include "platform/LocationState.h"

#include "platform/SimStateLock.h"

#include <QJsonObject>

namespace wyndlark::platform {

namespace {

LocationAuthorization readStatus(const QJsonObject& object, const char* key,
                                 LocationAuthorization otherwise) {
    return locationAuthorizationFromString(object.value(QLatin1String(key)).toString())
        .value_or(otherwise);
}

} // namespace

SimState LocationState::store(const QString& root) {
    return SimState(QString::fromLatin1(kConcern), root);
}

LocationState LocationState::read(const QString& root) {
    LocationState state;
    const auto object = store(root).read(QString::fromLatin1(kDocument));
    if (!object) {
        return state;
    }
    state.status = readStatus(*object, "status", state.status);
    state.answer = readStatus(*object, "answer", state.answer);
    state.requests = object->value(QStringLiteral("requests")).toInt(0);
    return state;
}

bool LocationState::update(const QString& root, const std::function<void(LocationState&)>& change) {
    const SimState state = store(root);
    const SimStateLock lock(state, QString::fromLatin1(kDocument));
    if (!lock.isHeld()) {
        return false;
    }
    LocationState current = read(root);
    change(current);
    const QJsonObject object{
        {QStringLiteral("status"), toString(current.status)},
        {QStringLiteral("answer"), toString(current.answer)},
        {QStringLiteral("requests"), current.requests},
    };
    return state.write(QString::fromLatin1(kDocument), object).has_value();
}

} // namespace wyndlark::platform
