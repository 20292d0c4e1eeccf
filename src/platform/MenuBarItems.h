#pragma once

#include "platform/SimState.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <map>

namespace wyndlark::platform {

// Other applications' status items in the simulated machine's menu bars, as the window server
// lists them, kept in <root>/sim/windows/menubar.json by name. A machine that never wrote it has
// none; so has one whose file cannot be read, for views, which have no way to fail (`stored`
// tells it apart). Any thread.
struct MenuBarItems {
    static constexpr const char* kConcern = "windows";
    static constexpr const char* kDocument = "menubar.json";

    struct Item {
        // The left edge in global coordinates, and the width, in points.
        double x = 0;
        double width = 0;
        // The screen whose menu bar holds it (0 is the primary).
        int screen = 0;

        bool operator==(const Item&) const = default;
    };

    std::map<QString, Item> items;

    bool operator==(const MenuBarItems&) const = default;

    // Entries that are not an item (a width below 0, a number that is not finite, a screen
    // below 0) are left out.
    [[nodiscard]] static MenuBarItems fromJson(const QJsonObject& document);
    [[nodiscard]] QJsonObject toJson() const;
    // `root` is the platform root (platform::root() by default).
    [[nodiscard]] static SimState store(const QString& root = {});
    [[nodiscard]] static MenuBarItems read(const QString& root = {});
    [[nodiscard]] static std::expected<MenuBarItems, QString> stored(const QString& root = {});
    // Reads, edits and writes the items under their lock. Fails with a text for people.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(MenuBarItems&)>& change);
};

} // namespace wyndlark::platform
