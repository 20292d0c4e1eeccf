/*
 * Tests LookEnvironment. A widget takes its look from the nearest installed environment up its
 * parent chain, and the nearest forced appearance replaces only the appearance. A widget with no
 * environment, or whose environment was destroyed, falls back to the process-wide system
 * environment. That system environment follows the machine's look settings when they are
 * rewritten.
 */
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "platform/LookSettings.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace wyndlark::ui {
namespace {

TEST(LookEnvironmentTest, WidgetsReadTheNearestEnvironmentAndTheNearestForcedAppearance) {
    runtime::ManualClock clock;
    Animator animator(clock);
    // Later checks read the two flags as reduceMotion and then increaseContrast.
    LookEnvironment window(Look{Appearance::light, true, true}, animator);
    QWidget root;
    auto* block = new QWidget(&root);
    auto* inside = new QWidget(block);
    auto* lightAgain = new QWidget(inside);
    auto* leaf = new QWidget(lightAgain);
    window.install(root);
    // Dark is forced on block and light on lightAgain below it, so inside resolves to dark and
    // leaf to light: the nearest forcing wins.
    LookEnvironment::forceAppearance(*block, Appearance::dark);
    LookEnvironment::forceAppearance(*lightAgain, Appearance::light);

    EXPECT_EQ(LookEnvironment::lookOf(root), (Look{Appearance::light, true, true}));
    EXPECT_EQ(LookEnvironment::lookOf(*inside), (Look{Appearance::dark, true, true}))
        << "a forced appearance keeps the accessibility options";
    EXPECT_EQ(LookEnvironment::lookOf(*leaf).appearance, Appearance::light);
    EXPECT_EQ(&LookEnvironment::of(*leaf).animator(), &animator);

    // The window's new look reaches descendants: inside stays dark through its forcing, but its
    // reduceMotion follows the new look.
    window.setLook(Look{Appearance::dark, false, false});
    EXPECT_EQ(LookEnvironment::lookOf(root).appearance, Appearance::dark);
    EXPECT_EQ(LookEnvironment::lookOf(*inside).appearance, Appearance::dark);
    EXPECT_FALSE(LookEnvironment::lookOf(*inside).reduceMotion);

    QWidget stray;
    EXPECT_EQ(&LookEnvironment::of(stray), &LookEnvironment::system());

    auto shortLived = std::make_unique<LookEnvironment>(Look{}, animator);
    shortLived->install(stray);
    EXPECT_EQ(&LookEnvironment::of(stray), shortLived.get());
    // After the environment is destroyed, stray must resolve to the system environment again.
    shortLived.reset();
    EXPECT_EQ(&LookEnvironment::of(stray), &LookEnvironment::system()) << "not a dangling one";
}

TEST(LookEnvironmentTest, TheSystemEnvironmentFollowsTheMachinesSettings) {
    // The system environment is built once per process, on the machine the process starts with.
    QWidget stray;
    LookEnvironment& system = LookEnvironment::of(stray);
    const Look before = system.look();
    // The root under which the platform settings are written; an unset variable gives an empty
    // string.
    const QString root = qEnvironmentVariable("WYNDLARK_PLATFORM_ROOT");
    ASSERT_TRUE(platform::LookSettings::update(root, [](platform::LookSettings& s) {
                    s.appearance = "dark";
                    s.reduceMotion = true;
                }).has_value());
    // The change arrives asynchronously, so events are pumped until the look matches; contrast is
    // untouched by the update and is expected to stay as before.
    EXPECT_TRUE(testkit::pumpUntil([&] {
        return system.look() == Look{Appearance::dark, true, before.increaseContrast};
    }));
    // Writing light with no reduced motion checks that the look follows the settings back as well.
    ASSERT_TRUE(platform::LookSettings::update(root, [](platform::LookSettings& s) {
                    s.appearance = "light";
                    s.reduceMotion = false;
                }).has_value());
    EXPECT_TRUE(testkit::pumpUntil([&] {
        return system.look() == Look{Appearance::light, false, before.increaseContrast};
    }));
}

} // namespace
} // namespace wyndlark::ui
