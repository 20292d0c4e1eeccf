#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace wyndlark::testkit {

// What the X server's screen shows now inside `area` (Qt's global coordinates), as a person
// sees it, written to build/<preset>/screenshots/<folder>/<state>.png for a person to look at.
// Gives the image, or a null image when it could not be read or written.
QImage saveScreenGrab(const QRect& area, const QString& folder, const QString& state);

} // namespace wyndlark::testkit
