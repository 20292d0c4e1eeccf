#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace wyndlark::testkit {

// Sets up a view test process before its application object exists: the offscreen platform unless
// another is asked for, English (United States) texts and UTC times, so that screenshots do not
// depend on the machine that takes them, and the graphics set-up the orb's shaders need (a shared
// OpenGL 3.3 core context with an alpha channel).
void prepareViewProcess();
// After the application object exists: the one font family every screenshot is drawn with.
void pinViewFonts();

// The backdrop a window of each appearance shows behind its views.
[[nodiscard]] QColor windowBackdrop(bool dark);

// The lightness most of `image` has: its background's, where the background fills the most.
[[nodiscard]] int backgroundLightness(const QImage& image);

// Renders `widget` at pixel ratio 2 over `backdrop`, laid out at its current size (its size hint
// when it has none), and writes it to build/<preset>/screenshots/<area>/<state>.png, for a person
// to look at. Gives the image (2 pixels per point), or a null image when it could not be written.
QImage saveScreenshot(QWidget& widget, const QString& area, const QString& state,
                      const QColor& backdrop);

// Renders a whole screen of `size` points as a person would see it: a desktop, the menu bar as
// tall as the notch (24 points without one), the notch's housing, and each of `windows` at its
// geometry in Qt's coordinates, in order, hidden ones left out. Written as saveScreenshot does.
QImage saveScreen(const std::vector<QWidget*>& windows, const QSizeF& size,
                  std::optional<QSizeF> notch, const QString& area, const QString& state);

} // namespace wyndlark::testkit
