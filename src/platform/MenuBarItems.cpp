/*
 * Converts menu-bar status items between their JSON document and a name-keyed map, and reads and
 * updates that document in the "windows" SimState concern; `read` turns any failure into an empty
 * set, while `stored` passes it on.
 */
#include "platform/MenuBarItems.h"

#include "platform/PlatformRoot.h"

#include <cmath>

namespace wyndlark::platform {

MenuBarItems MenuBarItems::fromJson(const QJsonObject& document) {
    MenuBarItems result;
    for (auto it = document.begin(); it != document.end(); ++it) {
        // A value that is not an object becomes an empty object, whose missing x and width fail
        // the isDouble check, so the entry is dropped.
        const QJsonObject entry = it.value().toObject();
        const QJsonValue x = entry.value(QStringLiteral("x"));
        const QJsonValue width = entry.value(QStringLiteral("width"));
        // A missing or non-integral screen becomes 0, the primary, instead of dropping the entry.
        const int screen = entry.value(QStringLiteral("screen")).toInt(0);
        if (!x.isDouble() || !width.isDouble() || !std::isfinite(x.toDouble()) ||
            !std::isfinite(width.toDouble()) || width.toDouble() < 0 || screen < 0) {
            continue;
        }
        result.items[it.key()] = Item{x.toDouble(), width.toDouble(), screen};
    }
    return result;
}

QJsonObject MenuBarItems::toJson() const {
    QJsonObject document;
    for (const auto& [name, item] : items) {
        document.insert(name, QJsonObject{{QStringLiteral("x"), item.x},
                                          {QStringLiteral("width"), item.width},
                                          {QStringLiteral("screen"), item.screen}});
    }
    return document;
}

SimState MenuBarItems::store(const QString& root) {
    return SimState(QString::fromLatin1(kConcern), root.isEmpty() ? platform::root() : root);
}

MenuBarItems MenuBarItems::read(const QString& root) {
    return stored(root).value_or(MenuBarItems{});
}

std::expected<MenuBarItems, QString> MenuBarItems::stored(const QString& root) {
    const auto document = store(root).read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    // A successful read with no stored document gives no items rather than an error.
    return *document ? fromJson(**document) : MenuBarItems{};
}

std::expected<void, QString>
MenuBarItems::update(const QString& root, const std::function<void(MenuBarItems&)>& change) {
    return store(root).update(QString::fromLatin1(kDocument), [&](QJsonObject& document) {
        // Bad entries are dropped here too, so each update also rewrites the document without
        // them.
        MenuBarItems items = fromJson(document);
        change(items);
        document = items.toJson();
        return true;
    });
}

} // namespace wyndlark::platform
