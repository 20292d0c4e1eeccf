#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/orb/OrbeMotor.h"
#include "app/ui/orb/OrbeShader.h"
#include "app/ui/orb/OrbeView.h"
#include "app/ui/orb/ZuvuOrb.h"
#include "runtime/ManualClock.h"
#include "support/LogCapture.h"
#include "support/ui/Screenshot.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// The offscreen platform these tests run on has no GL at all: the orb takes the same path as
// when its program does not build, and shows its disc and mark.
TEST(OrbWithoutGlTest, NoContextMeansDiscAndMarkOnlyAndNothingLogged) {
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    testkit::LogCapture log;
    const auto built = OrbeMotor::create(OrbeShader::fragmentSource());
    ASSERT_FALSE(built.has_value());
    EXPECT_TRUE(built.error().is<OrbeNoContext>());
    EXPECT_EQ(OrbeMotor::shared(), nullptr);
    EXPECT_TRUE(log.errors().isEmpty()) << "only a program that does not build is logged";

    runtime::ManualClock clock;
    Animator animator(clock, Animator::Pace::instant);
    LookEnvironment environment(Look{}, animator);
    QWidget window;
    window.resize(60, 60);
    environment.install(window);
    auto* orb = new ZuvuOrb({.diameter = 26, .phase = OrbPhase::awake, .auraScale = 1.9}, &window);
    orb->move(17, 17);
    window.show();
    EXPECT_EQ(window.findChild<OrbeView*>(), nullptr);
    const QImage image = testkit::saveScreenshot(window, "orb", "offscreen-without-gl", Qt::white);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(2 * 30, 2 * 20), Theme::orbDisc.resolve(Appearance::light));
    EXPECT_EQ(image.pixelColor(2 * 12, 2 * 30), QColor(Qt::white));
}

} // namespace
} // namespace wyndlark::ui
