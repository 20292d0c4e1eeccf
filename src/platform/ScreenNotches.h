#pragma once

#include "platform/SimState.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <map>

namespace wyndlark::platform {

// Which of the simulated machine's screens have a notch in their top edge, and how large it is,
// kept in <root>/sim/screens/notches.json by screen index (0 is the primary screen). A machine
// that never wrote it has no notch anywhere; so has one whose file cannot be read, for views,
// which have no way to fail (`stored` tells it apart). Any thread.
struct ScreenNotches {
    static constexpr const char* kConcern = "screens";
    static constexpr const char* kDocument = "notches.json";

    // Width and height in points, both above 0, by screen index.
    std::map<int, QSizeF> notches;

    bool operator==(const ScreenNotches&) const = default;

    // The notch of screen `index`; absent when it has none.
    [[nodiscard]] std::optional<QSizeF> of(int index) const;

    // Entries that are not a notch (a size of 0 or less, a key that is no index) are left out.
    [[nodiscard]] static ScreenNotches fromJson(const QJsonObject& document);
    [[nodiscard]] QJsonObject toJson() const;
    // `root` is the platform root (platform::root() by default).
    [[nodiscard]] static SimState store(const QString& root = {});
    [[nodiscard]] static ScreenNotches read(const QString& root = {});
    // The notches as stored; fails with a text for people when they cannot be read.
    [[nodiscard]] static std::expected<ScreenNotches, QString> stored(const QString& root = {});
    // Reads, edits and writes the notches under their lock. Fails with a text for people.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(ScreenNotches&)>& change);

    // "screen 0 notch 200x32" per notch, or "screens without a notch".
    [[nodiscard]] static std::expected<QStringList, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
