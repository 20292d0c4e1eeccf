/*
 * Formats a StatusItemFrames value as log text. Rectangles and sizes become brace-nested pairs
 * with numbers in their shortest form. A second line, on how the item shows on its screen, follows
 * only when both the window frame and the screen state are present.
 */
#include "app/ui/statusitem/StatusItemFrames.h"

#include "runtime/Text.h"

#include <QLocale>
#include <QStringList>

namespace wyndlark::ui {

namespace {

// A coordinate as the system writes a rectangle: no fraction when there is none.
QString coordinate(double value) {
    // The 'g' format with the shortest precision writes 12.0 as "12" and 12.5 as "12.5", the
    // fewest digits that read back to the same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// A rectangle at (0, 875) sized 40 by 25 reads "{{0, 875}, {40, 25}}"; the size half comes from
// sizeText.
QString StatusItemFrames::rectText(const QRectF& rect) {
    return QStringLiteral("{{%1, %2}, %3}")
        .arg(coordinate(rect.x()), coordinate(rect.y()), sizeText(rect.size()));
}

QString StatusItemFrames::sizeText(const QSizeF& size) {
    return QStringLiteral("{%1, %2}").arg(coordinate(size.width()), coordinate(size.height()));
}

std::vector<QString> StatusItemFrames::lines(const QString& label) const {
    const QString head = QStringLiteral("status item ") + label + QStringLiteral(": ");
    std::vector<QString> lines{
        head + QStringLiteral("window ") + (window ? rectText(*window) : QStringLiteral("?")) +
        QStringLiteral(" button ") + rectText(button) + QStringLiteral(" host ") + rectText(host) +
        QStringLiteral(" fitting ") + sizeText(fitting) + QStringLiteral(" length ") +
        text::describe(length)};
    // A screen state without a window frame is not logged, so the second line appears only when
    // both are set.
    if (window && shown) {
        // The insets go in top, left, bottom, right order and are joined by bare commas, unlike
        // the comma-and-space pairs of the rectangles.
        const QStringList insets{
            text::describe(shown->safeArea.top()), text::describe(shown->safeArea.left()),
            text::describe(shown->safeArea.bottom()), text::describe(shown->safeArea.right())};
        lines.push_back(
            head + QStringLiteral("visible ") + flag(shown->visible) + QStringLiteral(" alpha ") +
            text::describe(shown->alpha) + QStringLiteral(" occlusion ") +
            QString::number(shown->occlusion) + QStringLiteral(" screen ") + shown->screenName +
            QStringLiteral(" ") + rectText(shown->screenFrame) + QStringLiteral(" safe {") +
            insets.join(QLatin1Char(',')) + QStringLiteral("} button hidden ") +
            flag(shown->buttonHidden) + QStringLiteral(" alpha ") +
            text::describe(shown->buttonAlpha) + QStringLiteral(" host hidden ") +
            flag(shown->hostHidden) + QStringLiteral(" alpha ") + text::describe(shown->hostAlpha));
    }
    return lines;
}

} // namespace wyndlark::ui
