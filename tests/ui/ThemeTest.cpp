/*
 * Pins the Theme colours to exact red, green, blue and alpha values in each appearance. It also
 * checks how Look picks an appearance from a name and from LookSettings, and paints every colour
 * as a labelled swatch for screenshots. The screenshot test samples the first swatch, tying the
 * rendered image back to the accent's bytes.
 */
#include "app/ui/brand/Theme.h"
#include "platform/LookSettings.h"
#include "support/ui/Screenshot.h"

#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

// One expected colour: the channel bytes are compared exactly and the alpha within 1e-4.
struct Resolved {
    const char* name;
    ThemeColor colour;
    Appearance appearance;
    int red, green, blue;
    double alpha;
};

TEST(ThemeTest, ColoursResolveToTheirBytesAndOpacityInEachAppearance) {
    const auto light = Appearance::light;
    const auto dark = Appearance::dark;
    // primaryFill and onPrimary trade near-black 17, 17, 17 and the lime 231, 255, 81 between
    // appearances. Translucent colours keep their base bytes and carry their opacity in alpha,
    // such as textSecondary with the dark text's bytes at 0.66.
    const std::vector<Resolved> cases = {
        {"text", Theme::text, light, 29, 29, 31, 1.0},
        {"text", Theme::text, dark, 245, 243, 238, 1.0},
        {"textSecondary", Theme::textSecondary, dark, 245, 243, 238, 0.66},
        {"glow is the accent at 0.55", Theme::glow, light, 231, 255, 81, 0.55},
        {"glow is the accent at 0.55", Theme::glow, dark, 231, 255, 81, 0.55},
        {"primaryFill", Theme::primaryFill, light, 17, 17, 17, 1.0},
        {"primaryFill swaps to lime", Theme::primaryFill, dark, 231, 255, 81, 1.0},
        {"onPrimary", Theme::onPrimary, light, 231, 255, 81, 1.0},
        {"onPrimary swaps to near-black", Theme::onPrimary, dark, 17, 17, 17, 1.0},
        {"cellFill is 0.045, not 0.05", Theme::cellFill, light, 29, 29, 31, 0.045},
        {"cellFill", Theme::cellFill, dark, 245, 243, 238, 0.06},
        {"idleStatus", Theme::idleStatus, light, 174, 174, 178, 1.0},
        {"panelTint", Theme::panelTint, dark, 17, 17, 17, 0.32},
        {"carbonBlock", Theme::carbonBlock, light, 17, 17, 17, 0.82},
    };
    for (const auto& c : cases) {
        const QColor resolved = c.colour.resolve(c.appearance);
        EXPECT_EQ(resolved.red(), c.red) << c.name;
        EXPECT_EQ(resolved.green(), c.green) << c.name;
        EXPECT_EQ(resolved.blue(), c.blue) << c.name;
        // alphaF comes from QColor's integer storage, so it is compared within 1e-4 rather than
        // exactly; that still tells 0.045 from 0.05.
        EXPECT_NEAR(resolved.alphaF(), c.alpha, 1e-4) << c.name;
        // Resolved colours must be plain RGB specs, so red(), green() and blue() read stored
        // values without conversion.
        EXPECT_EQ(resolved.spec(), QColor::Rgb) << c.name;
    }
}

TEST(ThemeTest, AppearancesResolveByBestMatchAndContrastKeepsDarkDark) {
    // bestMatch maps only the names "dark" and "light"; anything else, the empty string included,
    // falls back to light.
    EXPECT_EQ(Look::bestMatch("dark"), Appearance::dark);
    EXPECT_EQ(Look::bestMatch("light"), Appearance::light);
    EXPECT_EQ(Look::bestMatch("vibrant"), Appearance::light) << "unknown appearances are light";
    EXPECT_EQ(Look::bestMatch(""), Appearance::light);

    platform::LookSettings settings;
    settings.appearance = "dark";
    settings.increaseContrast = true;
    // Increase contrast is carried through without changing the appearance, so text still resolves
    // to the dark appearance's bytes.
    const Look look = Look::fromSettings(settings);
    EXPECT_EQ(look.appearance, Appearance::dark);
    EXPECT_TRUE(look.increaseContrast);
    EXPECT_EQ(Theme::text.resolve(look.appearance), QColor(245, 243, 238));
}

// Every colour as a labelled swatch, so a person can check them against each other.
class Swatches : public QWidget {
public:
    explicit Swatches(Appearance appearance)
        : m_appearance(appearance) {
        // One 24 pt row per colour, with 4 pt above the first row and below the last.
        resize(360, 24 * static_cast<int>(colours().size()) + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        int y = 4;
        for (const auto& [name, colour] : colours()) {
            // Each swatch is 80 × 20 at x 8, with its label at x 100 in the text colour.
            painter.fillRect(QRectF(8, y, 80, 20), colour.resolve(m_appearance));
            painter.setPen(Theme::text.resolve(m_appearance));
            painter.drawText(QRectF(100, y, 250, 20), Qt::AlignVCenter, name);
            y += 24;
        }
    }

private:
    // The list is rebuilt on each call; its first entry must stay the accent, which the screenshot
    // test samples.
    static std::vector<std::pair<QString, ThemeColor>> colours() {
        return {{"accent", Theme::accent},
                {"glow", Theme::glow},
                {"onAccent", Theme::onAccent},
                {"carbonBlock", Theme::carbonBlock},
                {"orbDisc", Theme::orbDisc},
                {"text", Theme::text},
                {"textSecondary", Theme::textSecondary},
                {"primaryFill", Theme::primaryFill},
                {"onPrimary", Theme::onPrimary},
                {"warning", Theme::warning},
                {"idleStatus", Theme::idleStatus},
                {"track", Theme::track},
                {"holdFill", Theme::holdFill},
                {"panelTint", Theme::panelTint},
                {"cellFill", Theme::cellFill},
                {"hairline", Theme::hairline}};
    }

    Appearance m_appearance;
};

TEST(ThemeTest, ColoursScreenshot) {
    for (const bool dark : {false, true}) {
        Swatches swatches(dark ? Appearance::dark : Appearance::light);
        const QImage image =
            testkit::saveScreenshot(swatches, "theme", dark ? "colours-dark" : "colours-light",
                                    testkit::windowBackdrop(dark));
        // Point (40, 20) lies in the first swatch, 8 to 88 across and 4 to 24 down, whether the
        // image is at the widget's scale or at twice it, where it maps to (20, 10). 0xE7, 0xFF,
        // 0x51 are 231, 255, 81, the accent bytes from the table above.
        ASSERT_FALSE(image.isNull());
        // The accent swatch, first row, is the accent in both appearances.
        EXPECT_EQ(image.pixelColor(40, 20).rgb(), QColor(0xE7, 0xFF, 0x51).rgb());
    }
}

} // namespace
} // namespace wyndlark::ui
