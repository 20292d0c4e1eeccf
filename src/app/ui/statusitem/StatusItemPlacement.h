#pragma once

#include <QRectF>
#include <QString>

namespace wyndlark::platform {
class UserDefaults;
}

namespace wyndlark::ui {

// Where the status item stands: its right edge `preferred position` points in from the primary
// screen's right edge, at the top of that screen, as tall as the menu bar. Rectangles are in the
// system's coordinates (origin at the primary screen's bottom left, y up). Pure but for the seed.
class StatusItemPlacement {
public:
    StatusItemPlacement() = delete;

    static constexpr auto kPositionKey = "NSStatusItem Preferred Position wyndlark.status";
    static constexpr qint64 kFirstPosition = 40;

    [[nodiscard]] static QRectF frame(const QRectF& primaryScreen, double length,
                                      double preferredPosition, double thickness);
    // Stores the first position when the key holds nothing at all; anything stored stays.
    static void seedPreferredPositionIfNeeded(const platform::UserDefaults& defaults);
    // The stored position, or the first one when none is stored as an integer.
    [[nodiscard]] static qint64 preferredPosition(const platform::UserDefaults& defaults);
};

} // namespace wyndlark::ui
