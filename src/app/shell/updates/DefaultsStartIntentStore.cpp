#include "app/shell/updates/DefaultsStartIntentStore.h"

namespace wyndlark {

void DefaultsStartIntentStore::save(const StartIntent& intent) {
    // A start that cannot be kept is lost without a word: the user starts it again.
    (void)m_defaults.set(m_key, intent.toJson());
}

std::optional<StartIntent> DefaultsStartIntentStore::peek() const {
    const auto data = m_defaults.data(m_key);
    return data ? StartIntent::fromJson(*data) : std::nullopt;
}

std::optional<StartIntent> DefaultsStartIntentStore::take() {
    const auto data = m_defaults.data(m_key);
    (void)m_defaults.remove(m_key);
    if (!data) {
        return std::nullopt;
    }
    return StartIntent::fromJson(*data);
}

} // namespace wyndlark
