#include "app/ui/statusitem/StatusItemPlacement.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

TEST(StatusItemPlacementTest, TheItemStandsItsPositionInFromThePrimaryScreensRightEdge) {
    // The system's coordinates: y up, the primary screen's bottom left at the origin.
    const QRectF primary(0, 0, 1512, 982);
    EXPECT_EQ(StatusItemPlacement::frame(primary, 46, 40, 24), QRectF(1512 - 40 - 46, 958, 46, 24));
    // A primary screen that does not start at the origin keeps the rule.
    EXPECT_EQ(StatusItemPlacement::frame(QRectF(-100, 20, 800, 600), 30, 0, 24),
              QRectF(670, 596, 30, 24));
}

TEST(StatusItemPlacementTest, TheFirstPositionIsSeededOnlyWhenNothingIsStored) {
    // The test process's own machine (main.cpp) holds the preferences.
    const QString key = QString::fromLatin1(StatusItemPlacement::kPositionKey);
    struct Case {
        const char* name;
        std::optional<platform::PropertyListValue> stored;
        std::optional<platform::PropertyListValue> after;
        qint64 position;
    };
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, platform::PropertyListValue(qint64{40}), 40},
        {"a position", platform::PropertyListValue(qint64{300}),
         platform::PropertyListValue(qint64{300}), 300},
        {"a text stays", platform::PropertyListValue(QStringLiteral("far")),
         platform::PropertyListValue(QStringLiteral("far")), 40},
    };
    for (const auto& c : cases) {
        const platform::UserDefaults defaults(
            QStringLiteral("app.wyndlark.placement.%1")
                .arg(QString::fromLatin1(c.name).replace(' ', '-')));
        if (c.stored) {
            ASSERT_TRUE(defaults.set(key, *c.stored)) << c.name;
        }
        StatusItemPlacement::seedPreferredPositionIfNeeded(defaults);
        EXPECT_EQ(defaults.object(key), c.after) << c.name;
        EXPECT_EQ(StatusItemPlacement::preferredPosition(defaults), c.position) << c.name;
    }
}

} // namespace
} // namespace wyndlark::ui
