#pragma once

#include "platform/SimDocument.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>

namespace wyndlark::platform {

// How the simulated machine asks views to look: its appearance and the accessibility display
// options Reduce Motion and Increase Contrast, kept in <root>/sim/accessibility/look.json. A
// machine that never wrote it is light, with both options off; so is one whose file cannot be
// read, for views, which have no way to fail (`stored` tells it apart). Any thread.
struct LookSettings : SimDocument<LookSettings> {
    static constexpr const char* kConcern = "accessibility";
    static constexpr const char* kDocument = "look.json";

    // The appearance's name as stored: "light" or "dark"; whatever else a hand-edited file holds
    // is kept as it is, and the views take it for light.
    QString appearance = QStringLiteral("light");
    bool reduceMotion = false;
    bool increaseContrast = false;

    bool operator==(const LookSettings&) const = default;

    [[nodiscard]] static LookSettings fromJson(const QJsonObject& document);
    [[nodiscard]] QJsonObject toJson() const;

    // "appearance dark", "reduce motion off", "increase contrast on".
    [[nodiscard]] static std::expected<QStringList, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
