#include "platform/UserDefaults.h"

#include "platform/Preferences.h"
#include "wyndlark/BuildConfig.h"

namespace wyndlark::platform {

UserDefaults UserDefaults::standard() {
    return UserDefaults(QString::fromUtf8(build::kBundleIdentifier));
}

std::optional<PropertyListValue> UserDefaults::object(const QString& key) const {
    return Preferences::copyValue(key, m_domain);
}

bool UserDefaults::boolValue(const QString& key) const {
    const auto value = object(key);
    const bool* flag = value ? value->as<bool>() : nullptr;
    return flag != nullptr && *flag;
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
    const auto value = object(key);
    const qint64* number = value ? value->as<qint64>() : nullptr;
    return number ? std::optional(*number) : std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const auto value = object(key);
    const QByteArray* bytes = value ? value->as<QByteArray>() : nullptr;
    if (bytes == nullptr) {
        return std::nullopt;
    }
    return *bytes;
}

bool UserDefaults::set(const QString& key, PropertyListValue value) const {
    return write(key, std::move(value));
}

bool UserDefaults::remove(const QString& key) const {
    return write(key, std::nullopt);
}

bool UserDefaults::write(const QString& key, std::optional<PropertyListValue> value) const {
    // Staged and written in one step: nothing waits in this process for a later synchronisation.
    Preferences::setValue(key, std::move(value), m_domain);
    return Preferences::synchronize(m_domain);
}

} // namespace wyndlark::platform
