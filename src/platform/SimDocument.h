#pragma once

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

#include <QJsonObject>
#include <QString>
#include <expected>
#include <functional>

namespace wyndlark::platform {

// A simulated setting kept whole in one JSON document of the machine's state: `T` derives from
// SimDocument<T>, names its concern and document (`kConcern`, `kDocument`), converts itself
// (`fromJson`, `toJson`) and is its default value when default-constructed. `root` is the
// platform root (platform::root() when empty). Any thread.
template <typename T>
struct SimDocument {
    bool operator==(const SimDocument&) const = default;

    [[nodiscard]] static SimState store(const QString& root = {}) {
        return SimState(QString::fromLatin1(T::kConcern), root.isEmpty() ? platform::root() : root);
    }

    // For views, which have no way to fail: a document that cannot be read gives the default
    // (`stored` tells it apart).
    [[nodiscard]] static T read(const QString& root = {}) { return stored(root).value_or(T{}); }

    // What is stored, or the default when nothing is; fails with a text for people when the
    // document cannot be read.
    [[nodiscard]] static std::expected<T, QString> stored(const QString& root = {}) {
        const auto document = store(root).read(QString::fromLatin1(T::kDocument));
        if (!document) {
            return std::unexpected(document.error());
        }
        return *document ? T::fromJson(**document) : T{};
    }

    // Reads, edits and writes the document under its lock. Fails with a text for people.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(T&)>& change) {
        return store(root).update(QString::fromLatin1(T::kDocument), [&](QJsonObject& document) {
            T value = T::fromJson(document);
            change(value);
            document = value.toJson();
            return true;
        });
    }
};

} // namespace wyndlark::platform
