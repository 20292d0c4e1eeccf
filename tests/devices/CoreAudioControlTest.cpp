/*
 * Exercises CoreAudioControl on a simulated machine whose audio devices and per-operation fault
 * statuses the tests set through AudioDevices. Reads give an AudioOutput of UID, name, volume and
 * mute, and apply and mute write to a named device or to the default output. The tests expect a
 * missing device to have its own error type and text, each refused step to be named with its
 * status, and device-list changes to reach a registered callback.
 */
#include "app/devices/CoreAudioControl.h"
#include "platform/SimState.h"
#include "platform/machine/AudioDevices.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using platform::AudioDevices;
using platform::AudioHardware;

constexpr platform::OSStatus kRefused = AudioHardware::kUnspecifiedError;
// UID of the built-in output the simulated machine starts with, at volume 0.5.
const QString kSpeakers = QStringLiteral("BuiltInSpeakerDevice");

class CoreAudioControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(machine.error(), ""); }

    // Makes one named operation return status; the tests pass 0 to let it succeed again.
    void fault(const QString& operation, platform::OSStatus status = kRefused) const {
        ASSERT_TRUE(AudioDevices::setFault(machine.root(), operation, status));
    }
    // On a failed read this records a test failure and returns an empty AudioOutput, so later
    // field checks fail instead of reading an error.
    [[nodiscard]] AudioOutput output(const QString& uid) {
        auto read = audio.read(uid);
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().description().toStdString());
        return read.value_or(AudioOutput{});
    }

    testkit::SimulatedMachine machine;
    CoreAudioControl audio;
};

// Reduces a result to "ok" or its error text so tests compare failures as strings.
QString describe(const std::expected<void, AudioFailure>& result) {
    return result ? QStringLiteral("ok") : result.error().description();
}

template <typename T>
QString describe(const std::expected<T, AudioFailure>& result) {
    return result ? QStringLiteral("ok") : result.error().description();
}

TEST_F(CoreAudioControlTest, ReadsTheDefaultOutputAndChangesOnlyWhatItIsAsked) {
    ASSERT_TRUE(AudioDevices::add(machine.root(), "Headphones", 0.3f, true, "AirPods"));
    ASSERT_TRUE(AudioDevices::setDefault(machine.root(), "Headphones"));
    EXPECT_EQ(audio.read(), (AudioOutput{"Headphones", "AirPods", 0.3f, true}));

    ASSERT_TRUE(audio.mute(kSpeakers));
    EXPECT_EQ(output(kSpeakers), (AudioOutput{kSpeakers, "MacBook Pro Speakers", 0.5f, true}))
        << "muting leaves the volume as it was";

    // 1.4 is clamped to 1.0 and -0.2 to 0.0; the second call reaches Headphones, now the default,
    // so the speakers keep 1.0.
    ASSERT_TRUE(audio.apply(1.4f, false, kSpeakers));
    EXPECT_EQ(output(kSpeakers).volume, 1.0f);
    EXPECT_FALSE(output(kSpeakers).muted);
    ASSERT_TRUE(audio.apply(-0.2f, true, std::nullopt)) << "the default output";
    EXPECT_EQ(output("Headphones").volume, 0.0f);
    EXPECT_TRUE(output("Headphones").muted);
    EXPECT_EQ(output(kSpeakers).volume, 1.0f);
}

TEST_F(CoreAudioControlTest, ADeviceThatIsNotConnectedIsToldApartFromEveryOtherFailure) {
    const QString gone = QStringLiteral("USB-Speakers");
    const QString text = QStringLiteral("output device USB-Speakers is not connected");
    const auto read = audio.read(gone);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().as<AudioDeviceMissingError>());
    EXPECT_EQ(read.error().description(), text);
    EXPECT_EQ(describe(audio.mute(gone)), text);
    EXPECT_EQ(describe(audio.apply(0.5f, false, gone)), text);

    // No default output at all is a failure of the step, with status 0.
    ASSERT_TRUE(AudioDevices::remove(machine.root(), kSpeakers));
    const auto none = audio.read();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), AudioFailure(AudioControlError{"default output device", 0}));
    EXPECT_EQ(none.error().description(), "default output device failed (OSStatus 0)");
}

TEST_F(CoreAudioControlTest, EachRefusedStepIsNamedWithItsStatus) {
    const auto status = QString::number(kRefused);
    struct Case {
        QString operation;
        std::function<QString(CoreAudioControl&)> call;
        QString expected;
    };
    // Each operation is faulted in turn; "set mute" is named as the step "set mute" when apply
    // hits it but as "mute" when mute does.
    const std::vector<Case> cases = {
        {"get dOut", [](auto& a) { return describe(a.read()); }, "default output device"},
        {"get uidd", [](auto& a) { return describe(a.read(kSpeakers)); }, "look up output device"},
        {"get vmvc", [](auto& a) { return describe(a.read()); }, "read volume"},
        {"get mute", [](auto& a) { return describe(a.read(kSpeakers)); }, "read mute"},
        {"get uid ", [](auto& a) { return describe(a.read()); }, "read device UID"},
        {"set vmvc", [](auto& a) { return describe(a.apply(0.2f, true, kSpeakers)); },
         "set volume"},
        {"set mute", [](auto& a) { return describe(a.apply(0.2f, true, kSpeakers)); }, "set mute"},
        {"set mute", [](auto& a) { return describe(a.mute(kSpeakers)); }, "mute"},
    };
    for (const auto& c : cases) {
        fault(c.operation);
        EXPECT_EQ(c.call(audio), c.expected + " failed (OSStatus " + status + ")")
            << c.operation.toStdString();
        // Lifted after each case so the next case fails only on its own operation.
        fault(c.operation, 0);
    }

    // A refused volume leaves the mute state alone: no half restore.
    fault("set vmvc");
    ASSERT_FALSE(audio.apply(0.9f, true, kSpeakers));
    fault("set vmvc", 0);
    // The 0.2 comes from the "set mute" case, whose volume write landed before its mute write was
    // refused; here neither 0.9 nor the mute landed.
    EXPECT_EQ(output(kSpeakers), (AudioOutput{kSpeakers, "MacBook Pro Speakers", 0.2f, false}));

    // The name is the one step whose failure is no failure.
    fault("get lnam");
    // A refused name read leaves the name empty while the read as a whole succeeds.
    EXPECT_EQ(output(kSpeakers).name, std::nullopt);
    EXPECT_EQ(output(kSpeakers).deviceUID, kSpeakers);
}

TEST_F(CoreAudioControlTest, TellsOfEveryChangeOfTheDeviceList) {
    auto changes = std::make_shared<int>(0);
    ASSERT_TRUE(audio.onDevicesChanged([changes] { ++*changes; }));
    ASSERT_EQ(machine.sim({"audio", "add", "Headphones"}), 0);
    // The test pumps the event loop until the callback has run once.
    ASSERT_TRUE(testkit::pumpUntil([&] { return *changes == 1; }));

    fault("listen dev#");
    // With the listener registration faulted, onDevicesChanged fails and names its step.
    const auto refused = audio.onDevicesChanged([] {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(),
              "watch output devices failed (OSStatus " + QString::number(kRefused) + ")");
}

} // namespace
} // namespace wyndlark
