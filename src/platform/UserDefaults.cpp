#include "platform/UserDefaults.h"

#include "platform/PlatformRoot.h"
#include "platform/Preferences.h"
#include "runtime/Log.h"
#include "wyndlark/BuildConfig.h"

#include <mutex>
#include <set>

namespace wyndlark::platform {

UserDefaults UserDefaults::standard() {
    return UserDefaults(QString::fromUtf8(build::kBundleIdentifier));
}

namespace {

// The files already reported unreadable, so that a file read at every turn is named once, and
// again only after it has been readable (or gone) in between.
struct Reported {
    std::mutex mutex;
    std::set<QString> files;
};

Reported& reported() {
    static auto* files = new Reported;
    return *files;
}

} // namespace

std::optional<PropertyListValue> UserDefaults::object(const QString& key) const {
    Preferences::LookUp found = Preferences::lookUp(key, m_domain);
    const QString file = Preferences::file(platform::root(), m_domain);
    auto& already = reported();
    std::lock_guard lock(already.mutex);
    if (!found.unreadable) {
        already.files.erase(file);
    } else if (already.files.insert(file).second) {
        // Left as it is: it may hold what the user wants back, and the defaults serve meanwhile.
        Log::error(QStringLiteral("user defaults: ") + *found.unreadable +
                   QStringLiteral("; using the defaults and leaving the file as it is"));
    }
    return std::move(found.value);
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
