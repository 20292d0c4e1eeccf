#include "platform/MenuBarItems.h"

#include <cmath>

namespace wyndlark::platform {

MenuBarItems MenuBarItems::fromJson(const QJsonObject& document) {
    MenuBarItems result;
    for (auto it = document.begin(); it != document.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QJsonValue x = entry.value(QStringLiteral("x"));
        const QJsonValue width = entry.value(QStringLiteral("width"));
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

} // namespace wyndlark::platform
