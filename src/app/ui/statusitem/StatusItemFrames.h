#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace wyndlark::ui {

// The status item's geometry as one moment shows it, for the log that tells where the item went
// when a person cannot see it: the item's window, its button, the strip in the button and the
// size the strip asks for, the item's length, and, once the window is on a screen, whether it
// shows and on which screen. Rectangles are in the system's coordinates. A value; pure.
struct StatusItemFrames {
    // Whether the window shows, once it stands on a screen.
    struct Shown {
        bool visible = false;
        double alpha = 1;
        // The system's occlusion state: 2 while some of the window can be seen, else 0.
        unsigned occlusion = 0;
        QString screenName;
        QRectF screenFrame;
        // Top, left, bottom and right: the room the notch takes.
        QMarginsF safeArea;
        bool buttonHidden = false;
        double buttonAlpha = 1;
        bool hostHidden = false;
        double hostAlpha = 1;
    };

    // The button's window; absent while it has none.
    std::optional<QRectF> window;
    QRectF button;
    QRectF host;
    QSizeF fitting;
    double length = 0;
    std::optional<Shown> shown;

    // The lines logged under `label`: the frames, then, once on a screen, how the item shows.
    [[nodiscard]] std::vector<QString> lines(const QString& label) const;

    // "{{x, y}, {w, h}}" and "{w, h}", numbers as short as they read back.
    [[nodiscard]] static QString rectText(const QRectF& rect);
    [[nodiscard]] static QString sizeText(const QSizeF& size);
};

} // namespace wyndlark::ui
