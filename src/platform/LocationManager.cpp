#include "platform/LocationManager.h"

#include "platform/LocationState.h"
#include "platform/PlatformRoot.h"

namespace wyndlark::platform {

LocationManager::LocationManager(QString root, QObject* parent)
    : QObject(parent)
    , m_root(root.isEmpty() ? platform::root() : std::move(root))
    , m_watcher(LocationState::store(m_root)) {
    connect(&m_watcher, &SimStateWatcher::changed, this, [this](const QString& name) {
        if (name == QLatin1String(LocationState::kDocument)) {
            emit authorizationChanged();
        }
    });
    // Without a watch the status is still read on every call; only the callback is lost.
    (void)m_watcher.start();
}

LocationAuthorization LocationManager::authorizationStatus() const {
    // The query cannot fail: a state that cannot be read allows nothing and cannot be asked for.
    const auto state = LocationState::read(m_root);
    return state ? state->status : LocationAuthorization::restricted;
}

bool LocationManager::locationServicesEnabled(const QString& root) {
    const auto state = LocationState::read(root.isEmpty() ? platform::root() : root);
    return state && state->servicesEnabled;
}

void LocationManager::requestWhenInUseAuthorization() {
    (void)LocationState::update(m_root, [](LocationState& state) {
        ++state.requests;
        if (state.status == LocationAuthorization::notDetermined) {
            state.status = state.answer;
        }
    });
}

} // namespace wyndlark::platform
