/*
 * Places the status item against the primary screen from a stored preferred position, and seeds or
 * reads that position in the user defaults.
 */
#include "app/ui/statusitem/StatusItemPlacement.h"

#include "platform/UserDefaults.h"

namespace wyndlark::ui {

QRectF StatusItemPlacement::frame(const QRectF& primaryScreen, double length,
                                  double preferredPosition, double thickness) {
    // With y up, the screen's top is y plus height, and the item hangs below it by its thickness:
    // screen (0, 0, 1440, 900), length 60, position 40 and thickness 24 give x 1340 and y 876.
    const double top = primaryScreen.y() + primaryScreen.height();
    return QRectF(primaryScreen.x() + primaryScreen.width() - preferredPosition - length,
                  top - thickness, length, thickness);
}

void StatusItemPlacement::seedPreferredPositionIfNeeded(const platform::UserDefaults& defaults) {
    const QString key = QString::fromLatin1(kPositionKey);
    if (!defaults.object(key)) {
        (void)defaults.set(key, platform::PropertyListValue(kFirstPosition));
    }
}

qint64 StatusItemPlacement::preferredPosition(const platform::UserDefaults& defaults) {
    return defaults.integer(QString::fromLatin1(kPositionKey)).value_or(kFirstPosition);
}

} // namespace wyndlark::ui
