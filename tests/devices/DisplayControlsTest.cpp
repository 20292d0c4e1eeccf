/*
 * Tests the display and keyboard backlight controls on a simulated machine. DisplayServicesDimmer
 * reads and sets the built-in display's brightness and puts it to sleep; it takes the macOS major
 * version at construction and refuses brightness calls on an unmeasured one.
 * CoreBrightnessKeyboardBacklight loads a keyboard client class, holds its method type encodings
 * to measured ones and drives each built-in keyboard through it. Each control settles its refusal
 * once per object and answers every brightness call with that text; the dimmer logs only a version
 * refusal. DisplayPower's encoding check and built-in keyboard filter are also tested on their
 * own.
 */
#include "app/devices/CoreBrightnessKeyboardBacklight.h"
#include "app/devices/DisplayPower.h"
#include "app/devices/DisplayServicesDimmer.h"
#include "platform/DisplayState.h"
#include "platform/DynamicLibrary.h"
#include "platform/machine/DisplayPanel.h"
#include "platform/machine/KeyboardHardware.h"
#include "support/CapturedLog.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>
#include <map>

namespace wyndlark {
namespace {

using platform::DisplayPanel;
using platform::DisplayState;
using platform::KeyboardHardware;
using platform::KeyboardState;

template <typename T>
QString describe(const std::expected<T, DisplayPowerError>& result) {
    return result ? QStringLiteral("ok") : result.error().description();
}

// Records a test failure on error, so an error is not mistaken for the empty level of a Mac
// without a backlight.
std::optional<float> levelOf(KeyboardBacklighting& keyboard) {
    const auto level = keyboard.readBrightness();
    EXPECT_TRUE(level.has_value()) << describe(level).toStdString();
    return level.value_or(std::nullopt);
}

// Reads the first display's brightness straight from the simulated state, to see what a set
// actually left on the machine.
float displayLevel(const QString& root) {
    return DisplayState::read(root).value().displays.front().brightness;
}

class DisplayControlsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(machine.error(), ""); }

    // What the machine's copy of `library` lacks; absent: it is not installed.
    static void lacks(const testkit::SimulatedMachine& on, const char* library,
                      const std::optional<QStringList>& missing) {
        ASSERT_TRUE(DisplayPanel::setLibrary(on.root(), library, missing));
    }

    testkit::CapturedLog log;
    testkit::SimulatedMachine machine;
};

TEST_F(DisplayControlsTest, TheDisplayIsDarkenedAndPutToSleepOnAMeasuredSystem) {
    // Version 26 is measured, so every DisplayServices call goes through; the machine starts at
    // 0.8.
    DisplayServicesDimmer display(26);
    EXPECT_EQ(display.readBrightness(), 0.8f);
    // 1.7 reaches the machine as 1.0, and -0.2 reads back as 0.0.
    ASSERT_TRUE(display.setBrightness(1.7f));
    EXPECT_EQ(displayLevel(machine.root()), 1.0f);
    ASSERT_TRUE(display.setBrightness(-0.2f));
    EXPECT_EQ(display.readBrightness(), 0.0f);
    EXPECT_EQ(display.refusal(), std::nullopt);

    EXPECT_FALSE(display.isAsleep());
    ASSERT_TRUE(display.requestSleep());
    EXPECT_TRUE(display.isAsleep());
    display.wake();
    EXPECT_FALSE(display.isAsleep());
    EXPECT_TRUE(log.lines().empty());

    // Faults set in the simulated state surface as the error texts below, each carrying its status
    // as given.
    ASSERT_TRUE(DisplayState::update(
        machine.root(), [](DisplayState& state) { state.faults = {.wranglerMissing = true}; }));
    EXPECT_EQ(describe(display.requestSleep()), "IODisplayWrangler not found");
    ASSERT_TRUE(DisplayState::update(machine.root(), [](DisplayState& state) {
        state.faults = {.requestIdleResult = -536870201,
                        .userActivityResult = -536870212,
                        .getBrightnessStatus = 7,
                        .setBrightnessStatus = 8};
    }));
    EXPECT_EQ(describe(display.requestSleep()), "IORequestIdle refused (-536870201)");
    EXPECT_EQ(describe(display.readBrightness()), "DisplayServicesGetBrightness failed (7)");
    EXPECT_EQ(describe(display.setBrightness(0.5f)), "DisplayServicesSetBrightness failed (8)");
    // wake returns nothing, so its failure shows up only as a logged error line.
    display.wake();
    EXPECT_EQ(log.lines(), std::vector<QString>{"error: display wake failed: "
                                                "IOPMAssertionDeclareUserActivity returned "
                                                "-536870212"});
}

TEST_F(DisplayControlsTest, TheBuiltInDisplayIsLookedUpAtEveryCall) {
    // Each call looks the display up again, so a state changed between calls is seen at the next
    // call.
    DisplayServicesDimmer display(27);
    // An external display first in the list, the built-in one second.
    ASSERT_TRUE(DisplayState::update(machine.root(), [](DisplayState& state) {
        state.mainDisplay = 5;
        state.displays = {{5, false, true, 0.3f, false}, {1, true, true, 0.6f, false}};
    }));
    // Display 1 is the built-in one, so 0.6 is read rather than the first entry's 0.3.
    EXPECT_EQ(display.readBrightness(), 0.6f);
    // No built-in display: the main one, which cannot change its brightness.
    ASSERT_TRUE(DisplayState::update(machine.root(), [](DisplayState& state) {
        state.displays = {{5, false, false, 0.3f, false}, {7, false, true, 0.9f, true}};
    }));
    // Without a built-in display the calls fall back to main display 5, and the text names it.
    EXPECT_EQ(describe(display.readBrightness()), "display 5 cannot change brightness");
    EXPECT_EQ(describe(display.setBrightness(0)), "display 5 cannot change brightness");
    EXPECT_EQ(display.refusal(), std::nullopt) << "the refusal does not look at the display";
    // A failed listing falls back to the main display too.
    ASSERT_TRUE(DisplayState::update(machine.root(), [](DisplayState& state) {
        state.mainDisplay = 7;
        state.displays = {{1, true, true, 0.6f, false}, {7, false, true, 0.9f, true}};
        state.faults.listingError = 1000;
    }));
    // With the listing failing, main display 7 is used even though built-in display 1 is listed,
    // giving its 0.9 and its sleep.
    EXPECT_EQ(display.readBrightness(), 0.9f);
    EXPECT_TRUE(display.isAsleep());
}

TEST_F(DisplayControlsTest, AnUnmeasuredSystemIsRefusedOnceAndForTheWholeRun) {
    // Version 28 is not among the measured 26 and 27, so one refusal answers reads, sets and
    // refusal() alike.
    DisplayServicesDimmer display(28);
    const QString sentence = "DisplayServices brightness calls were measured on macOS 26, 27 only; "
                             "this is macOS 28, so the display is left alone until they are "
                             "measured again";
    EXPECT_EQ(describe(display.readBrightness()), sentence);
    EXPECT_EQ(describe(display.setBrightness(0)), sentence);
    EXPECT_EQ(display.refusal(), sentence);
    // Three calls give one log line: the refusal is logged once.
    EXPECT_EQ(log.lines(), std::vector<QString>{"error: display darkening refused: " + sentence});
    EXPECT_EQ(displayLevel(machine.root()), 0.8f) << "the display was left alone";
    // What needs no private interface still works.
    ASSERT_TRUE(display.requestSleep());
    EXPECT_TRUE(display.isAsleep());
    display.wake();
    EXPECT_FALSE(display.isAsleep());
}

TEST_F(DisplayControlsTest, AMissingLibraryOrSymbolIsNeverRetriedInTheSameRun) {
    lacks(machine, platform::DynamicLibrary::kDisplayServices, std::nullopt);
    DisplayServicesDimmer display(26);
    EXPECT_EQ(describe(display.readBrightness()), "DisplayServices.framework could not be loaded");
    lacks(machine, platform::DynamicLibrary::kDisplayServices, QStringList());
    EXPECT_EQ(display.refusal(), "DisplayServices.framework could not be loaded")
        << "installed since, but the outcome is kept";
    EXPECT_TRUE(log.lines().empty()) << "only a version refusal is logged";

    // On a second simulated machine that lacks two symbols, a new dimmer's setBrightness failure
    // names DisplayServicesSetBrightness.
    testkit::SimulatedMachine other;
    lacks(other, platform::DynamicLibrary::kDisplayServices,
          QStringList{"DisplayServicesCanChangeBrightness", "DisplayServicesSetBrightness"});
    DisplayServicesDimmer fresh(26);
    EXPECT_EQ(describe(fresh.setBrightness(0)),
              "DisplayServices.framework has no DisplayServicesSetBrightness");
}

// A keyboard client class of a test's making.
class FakeClass final : public KeyboardClientClass {
public:
    // Starts from the measured encodings, so an untouched fake passes the check.
    std::map<QString, QString> encodings = KeyboardState::measuredEncodings();
    bool nsObject = true;
    // Counts makeInstance calls, showing that a refused class is never instantiated; the instance
    // itself is nullptr.
    mutable int instances = 0;

    std::optional<QString> instanceMethodTypeEncoding(const QString& selector) const override {
        const auto found = encodings.find(selector);
        return found == encodings.end() ? std::nullopt : std::optional(found->second);
    }
    bool isNSObjectSubclass() const override { return nsObject; }
    std::shared_ptr<KeyboardBrightnessClientBridge> makeInstance() const override {
        ++instances;
        return nullptr;
    }
};

// Runs the encoding check over the fake's selector lookup alone, without building a backlight.
std::optional<QString> refusalOf(const FakeClass& fake) {
    return DisplayPower::keyboardClientRefusal(
        [&](const QString& selector) { return fake.instanceMethodTypeEncoding(selector); });
}

TEST(DisplayPower, TheKeyboardClassIsHeldToTheMeasuredEncodingsInSelectorOrder) {
    // The offsets are the digits: "B24@0:8Q16" loses 24, 0, 8 and 16 to become "B@:Q", the form
    // compared with the measured one.
    EXPECT_EQ(DisplayPower::typeEncodingWithoutOffsets("B24@0:8Q16"), "B@:Q");
    EXPECT_EQ(refusalOf(FakeClass{}), std::nullopt);

    const QString tail = "; the keyboard backlight is left alone until it is measured again";
    struct Case {
        std::map<QString, std::optional<QString>> changes;
        std::optional<QString> expected;
    };
    // Only the offsets differ in the first case, so it passes; a changed return type is named with
    // both encodings. A missing isBacklightDimmedOnKeyboard: is accepted while a missing
    // isKeyboardBuiltIn: is refused. With two selectors off, the expected text names the one the
    // check reaches first in its order.
    const std::vector<Case> cases = {
        {{{"setBrightness:forKeyboard:", "B28@0:8f16Q20"}}, std::nullopt},
        {{{"setBrightness:forKeyboard:", "v28@0:8f16Q20"}},
         "KeyboardBrightnessClient setBrightness:forKeyboard: has type encoding v@:fQ, measured "
         "B@:fQ on macOS 26" +
             tail},
        {{{"isBacklightDimmedOnKeyboard:", std::nullopt}}, std::nullopt},
        {{{"isBacklightSuppressedOnKeyboard:", "v24@0:8Q16"}},
         "KeyboardBrightnessClient isBacklightSuppressedOnKeyboard: has type encoding v@:Q, "
         "measured B@:Q on macOS 26" +
             tail},
        {{{"isKeyboardBuiltIn:", std::nullopt}},
         "KeyboardBrightnessClient has no isKeyboardBuiltIn:" + tail},
        {{{"brightnessForKeyboard:", "d24@0:8Q16"}, {"setBrightness:forKeyboard:", "v@:fQ"}},
         "KeyboardBrightnessClient brightnessForKeyboard: has type encoding d@:Q, measured f@:Q "
         "on macOS 26" +
             tail},
        {{{"copyKeyboardBacklightIDs", std::nullopt}, {"isKeyboardBuiltIn:", std::nullopt}},
         "KeyboardBrightnessClient has no copyKeyboardBacklightIDs" + tail},
    };
    for (const auto& c : cases) {
        FakeClass fake;
        for (const auto& [selector, encoding] : c.changes) {
            if (encoding) {
                fake.encodings[selector] = *encoding;
            } else {
                fake.encodings.erase(selector);
            }
        }
        // Streams the first changed selector so a failure names its case.
        EXPECT_EQ(refusalOf(fake), c.expected) << c.changes.begin()->first.toStdString();
    }
    // builtInKeyboards keeps the ids the predicate accepts, in their given order: of 4, 9, 2 and
    // 7, only 2 is not above 3.
    EXPECT_EQ(DisplayPower::builtInKeyboards({4, 9, 2, 7}, [](std::uint64_t id) { return id > 3; }),
              (std::vector<std::uint64_t>{4, 9, 7}));
}

TEST_F(DisplayControlsTest, TheKeyboardClassIsLoadedAndCheckedOnce) {
    auto fake = std::make_shared<FakeClass>();
    fake->encodings["setBrightness:forKeyboard:"] = "v28@0:8f16Q20";
    int loads = 0;
    // The loader counts its calls, so the test can see the class is loaded only once across four
    // calls.
    CoreBrightnessKeyboardBacklight keyboard(
        [&]() -> std::expected<std::shared_ptr<KeyboardClientClass>, DisplayPowerError> {
            ++loads;
            return fake;
        });
    const QString sentence = "KeyboardBrightnessClient setBrightness:forKeyboard: has type "
                             "encoding v@:fQ, measured B@:fQ on macOS 26; the keyboard backlight "
                             "is left alone until it is measured again";
    // The mismatched setBrightness encoding refuses reads and writes alike, and
    // isSuppressedOrDimmed answers false without an instance ever being made.
    EXPECT_EQ(describe(keyboard.readBrightness()), sentence);
    EXPECT_EQ(describe(keyboard.setBrightness(0)), sentence);
    EXPECT_FALSE(keyboard.isSuppressedOrDimmed());
    EXPECT_EQ(keyboard.refusal(), sentence);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(fake->instances, 0);
    EXPECT_EQ(log.lines(), std::vector<QString>{"error: keyboard backlight refused: " + sentence});

    auto plain = std::make_shared<FakeClass>();
    plain->nsObject = false;
    // A class that is not an NSObject subclass is refused before any instance is made.
    CoreBrightnessKeyboardBacklight notAnObject([&] { return plain; });
    EXPECT_EQ(notAnObject.refusal(), "KeyboardBrightnessClient is not an NSObject subclass");
    EXPECT_EQ(plain->instances, 0);
}

TEST_F(DisplayControlsTest, TheLiveClassComesFromCoreBrightness) {
    lacks(machine, platform::DynamicLibrary::kCoreBrightness, std::nullopt);
    // loadLiveClass reports a missing framework, and a default-built backlight carries that text
    // as its refusal.
    EXPECT_EQ(describe(CoreBrightnessKeyboardBacklight::loadLiveClass()),
              "CoreBrightness.framework could not be loaded");
    CoreBrightnessKeyboardBacklight missing;
    EXPECT_EQ(missing.refusal(), "CoreBrightness.framework could not be loaded");

    testkit::SimulatedMachine other;
    lacks(other, platform::DynamicLibrary::kCoreBrightness,
          QStringList{"KeyboardBrightnessClient"});
    EXPECT_EQ(describe(CoreBrightnessKeyboardBacklight::loadLiveClass()),
              "CoreBrightness.framework has no KeyboardBrightnessClient");

    testkit::SimulatedMachine third;
    // Removing the selector from the simulated class makes the live class fail the encoding check.
    ASSERT_TRUE(KeyboardHardware::setEncoding(third.root(), "isKeyboardBuiltIn:", std::nullopt));
    CoreBrightnessKeyboardBacklight lacking;
    EXPECT_EQ(lacking.refusal(), "KeyboardBrightnessClient has no isKeyboardBuiltIn:; the keyboard "
                                 "backlight is left alone until it is measured again");
}

TEST_F(DisplayControlsTest, EveryBuiltInKeyboardIsSetUntilOneRefuses) {
    CoreBrightnessKeyboardBacklight keyboard;
    // The default machine passes every check and has a built-in keyboard at 0.5.
    EXPECT_EQ(keyboard.refusal(), std::nullopt);
    EXPECT_EQ(levelOf(keyboard), std::optional<float>(0.5f));
    ASSERT_TRUE(KeyboardHardware::update(machine.root(), [](KeyboardState& state) {
        // Keyboard 3 is not built in and keyboard 2 is set up to refuse writes, leaving 1 and 4 as
        // the other built-in ones.
        state.keyboards = {{3, false, 0.9f},
                           {1, true, 0.5f},
                           {2, true, 0.4f, false, false, true},
                           {4, true, 0.2f}};
    }));
    EXPECT_EQ(levelOf(keyboard), std::optional<float>(0.5f)) << "the first built-in one";
    // The write goes through the built-in keyboards in order: 1 is set to 1.7 clamped to 1.0, 2
    // refuses, and 4 is never reached.
    EXPECT_EQ(describe(keyboard.setBrightness(1.7f)),
              "setBrightness:forKeyboard: refused for keyboard 2");
    const auto levels = KeyboardState::read(machine.root()).value().keyboards;
    EXPECT_EQ(levels[0].level, 0.9f) << "not built in";
    EXPECT_EQ(levels[1].level, 1.0f) << "set before the refusal, and clamped";
    EXPECT_EQ(levels[3].level, 0.2f) << "the loop stopped at the refusal";

    EXPECT_FALSE(keyboard.isSuppressedOrDimmed());
    ASSERT_EQ(machine.sim({"keyboard", "dimmed", "on"}), 0);
    // The dimmed flag alone makes isSuppressedOrDimmed true.
    EXPECT_TRUE(keyboard.isSuppressedOrDimmed());
    // Without the optional dimmed method only the suppressed flag answers.
    ASSERT_TRUE(KeyboardHardware::setEncoding(machine.root(),
                                              "isBacklightDimmedOnKeyboard:", std::nullopt));
    EXPECT_FALSE(keyboard.isSuppressedOrDimmed());
    ASSERT_EQ(machine.sim({"keyboard", "suppressed", "on"}), 0);
    EXPECT_TRUE(keyboard.isSuppressedOrDimmed());

    // A Mac without a keyboard backlight has no refusal, only nothing to read or set.
    ASSERT_EQ(machine.sim({"keyboard", "remove"}), 0);
    // With no keyboard left, a read gives an empty level with no error, a write fails, and there
    // is still no refusal.
    EXPECT_EQ(levelOf(keyboard), std::optional<float>());
    EXPECT_EQ(describe(keyboard.setBrightness(0)), "no built-in keyboard backlight");
    EXPECT_FALSE(keyboard.isSuppressedOrDimmed());
    EXPECT_EQ(keyboard.refusal(), std::nullopt);
    ASSERT_EQ(machine.sim({"keyboard", "level", "0.25"}), 0);
    EXPECT_EQ(levelOf(keyboard), std::optional<float>(0.25f)) << "plugged back in";
    // None of these calls logged anything.
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace wyndlark
