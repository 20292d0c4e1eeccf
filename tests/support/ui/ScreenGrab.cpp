/*
 * Grabs part of the primary screen and saves it as a PNG in a folder under the screenshot
 * directory.
 */
#include "support/ui/ScreenGrab.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace wyndlark::testkit {

QImage saveScreenGrab(const QRect& area, const QString& folder, const QString& state) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    // Window 0 grabs the whole screen, so whatever is on top shows.
    const QImage image =
        screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    const QString path = QStringLiteral(WYNDLARK_SCREENSHOT_DIR "/") + folder;
    // A failure to read the image, create the folder or write the file gives a null image.
    if (image.isNull() || !QDir().mkpath(path) ||
        !image.save(path + QLatin1Char('/') + state + QStringLiteral(".png"))) {
        return {};
    }
    return image;
}

} // namespace wyndlark::testkit
