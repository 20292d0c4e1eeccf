#include "app/ui/components/UnitSpacing.h"

#include <QRegularExpression>

namespace wyndlark::ui {

QString UnitSpacing::keepTogether(const QString& text) {
    // The units these texts pair with a figure: of time, power and share, as symbols and as
    // English words. A unit ends where no letter or digit follows.
    static const QRegularExpression kSpaceBeforeUnit(QStringLiteral(
        R"((?<=\d) (?=(?:ms|s|min|h|W|Wh|V|mAh|%|seconds?|minutes?|hours?|days?)(?![\p{L}\p{N}])))"));
    QString glued = text;
    glued.replace(kSpaceBeforeUnit, QStringLiteral("\u00A0"));
    return glued;
}

} // namespace wyndlark::ui
