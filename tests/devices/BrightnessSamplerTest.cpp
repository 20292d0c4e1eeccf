/*
 * Drives BrightnessSampler with fake display and keyboard controls and an idle-time lambda that
 * all record their questions in one list, plus a manual clock that stamps each sample. The tests
 * check which controls a sample asks and in what order, what sample() returns, and how last()
 * merges each channel's newest value with the newest time. A FakeJournal stands in for the
 * brightness journal: its published and effective states can hold channels, and the settle
 * callback it stores lets tests push restored levels into the sampler, even after that sampler is
 * gone.
 */
#include "app/devices/BrightnessSampler.h"
#include "runtime/ManualClock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace wyndlark {
namespace {

using runtime::Seconds;

// Controls that answer what a test sets and note what was asked of them, in order.
struct Calls {
    // One list shared by both fakes and the idle lambda, so a test sees the questions of all three
    // interleaved in the order they were asked.
    std::vector<std::string> asked;
};

class FakeDisplay final : public DisplayDimming {
public:
    explicit FakeDisplay(Calls& calls)
        : m_calls(calls) {}
    std::expected<float, DisplayPowerError> level = 0.7f;
    bool asleep = false;

    std::expected<float, DisplayPowerError> readBrightness() override {
        m_calls.asked.push_back("display read");
        return level;
    }
    // Writes and wake are not recorded: only reads and state questions appear in the list.
    std::expected<void, DisplayPowerError> setBrightness(float) override { return {}; }
    std::expected<void, DisplayPowerError> requestSleep() override { return {}; }
    void wake() override {}
    bool isAsleep() override {
        m_calls.asked.push_back("display asleep?");
        return asleep;
    }
    std::optional<QString> refusal() override { return std::nullopt; }

private:
    Calls& m_calls;
};

class FakeKeyboard final : public KeyboardBacklighting {
public:
    explicit FakeKeyboard(Calls& calls)
        : m_calls(calls) {}
    // An empty optional stands for a Mac with no keyboard backlight, an error for a failing read.
    std::expected<std::optional<float>, DisplayPowerError> level = std::optional<float>(0.4f);
    bool suppressed = false;

    std::expected<std::optional<float>, DisplayPowerError> readBrightness() override {
        m_calls.asked.push_back("keyboard read");
        return level;
    }
    std::expected<void, DisplayPowerError> setBrightness(float) override { return {}; }
    bool isSuppressedOrDimmed() override {
        m_calls.asked.push_back("keyboard suppressed?");
        return suppressed;
    }
    std::optional<QString> refusal() override { return std::nullopt; }

private:
    Calls& m_calls;
};

class FakeJournal final : public BrightnessJournal {
public:
    // Makes both states answer nullopt, standing for a manager that is gone.
    bool gone = false;
    RuntimeState published;
    RuntimeState effective;
    // Keeps the callback the sampler registers in follow, so a test can feed settled levels in by
    // hand.
    DidSettleBrightness settled;

    std::optional<RuntimeState> publishedState() const override {
        return gone ? std::nullopt : std::optional(published);
    }
    std::optional<RuntimeState> effectiveState() const override {
        return gone ? std::nullopt : std::optional(effective);
    }
    void setDidSettleBrightness(DidSettleBrightness callback) override {
        settled = std::move(callback);
    }
};

class BrightnessSamplerTest : public ::testing::Test {
protected:
    BrightnessSample at(std::optional<float> display, std::optional<float> keyboard) const {
        return {display, keyboard, clock.now()};
    }

    Calls calls;
    FakeDisplay display{calls};
    FakeKeyboard keyboard{calls};
    Seconds idle{0};
    runtime::ManualClock clock;
    // Declared after calls, the fakes, idle and clock, which are constructed first in declaration
    // order, so every reference the sampler takes is already live.
    BrightnessSampler sampler{display, keyboard,
                              [this] {
                                  calls.asked.push_back("idle?");
                                  return idle;
                              },
                              clock};
};

TEST_F(BrightnessSamplerTest, ReadsBothChannelsWhileTheUserIsThere) {
    EXPECT_EQ(sampler.last(), std::nullopt);
    EXPECT_EQ(sampler.sample(), at(0.7f, 0.4f));
    EXPECT_EQ(sampler.last(), at(0.7f, 0.4f));
    // The idle time is asked before the display's sleep, and again for the keyboard.
    EXPECT_EQ(calls.asked,
              (std::vector<std::string>{"idle?", "display asleep?", "display read", "idle?",
                                        "keyboard suppressed?", "keyboard read"}));
}

TEST_F(BrightnessSamplerTest, AUserIdleForTheLimitGivesNothingAndKeepsTheLastSample) {
    sampler.sample();
    const auto kept = sampler.last();
    clock.advance(Seconds(60));
    // Thirty seconds idle reaches the limit: the idle time is asked once per channel, the sample
    // is empty and last() stays as it was.
    idle = Seconds(30);
    calls.asked.clear();
    EXPECT_EQ(sampler.sample(), std::nullopt);
    EXPECT_EQ(sampler.last(), kept);
    EXPECT_EQ(calls.asked, (std::vector<std::string>{"idle?", "idle?"}))
        << "an idle user is enough: the controls are not asked";
    EXPECT_TRUE(sampler.displayReadingSuspect());
    EXPECT_TRUE(sampler.keyboardReadingSuspect());
    // Just under the limit the display reading stops being suspect, with no new sample taken.
    idle = Seconds(29.9);
    EXPECT_FALSE(sampler.displayReadingSuspect());
}

TEST_F(BrightnessSamplerTest, AChannelThatWasNotReadKeepsItsOlderValueButTakesTheNewTime) {
    sampler.sample();
    clock.advance(Seconds(30));
    display.asleep = true;
    keyboard.level = std::optional<float>(0.9f);
    // The sleeping display gives no value, so last() keeps its 0.7 while taking the keyboard's 0.9
    // and the new time.
    EXPECT_EQ(sampler.sample(), at(std::nullopt, 0.9f)) << "the new sample, not the merged one";
    EXPECT_EQ(sampler.last(), at(0.7f, 0.9f));

    // No keyboard backlight, and a failing one: the display still merges.
    display.asleep = false;
    display.level = 0.2f;
    keyboard.level = std::optional<float>();
    clock.advance(Seconds(30));
    EXPECT_EQ(sampler.sample(), at(0.2f, std::nullopt));
    keyboard.level = std::unexpected(DisplayPowerError{"no"});
    display.level = std::unexpected(DisplayPowerError{"no"});
    // Both reads failing gives no sample, and last() keeps the display's 0.2 and the keyboard's
    // 0.9, which the empty keyboard read left in place.
    EXPECT_EQ(sampler.sample(), std::nullopt);
    EXPECT_EQ(sampler.last(), at(0.2f, 0.9f));
}

TEST_F(BrightnessSamplerTest, TheJournalHoldsAChannelWhileItKeepsItsLevel) {
    auto journal = std::make_shared<FakeJournal>();
    sampler.follow(journal);

    // Our Low Power Mode holds the display only, and only as the published journal says.
    journal->published.lowPowerSetByUs = true;
    calls.asked.clear();
    EXPECT_EQ(sampler.sample(), at(std::nullopt, 0.4f));
    EXPECT_EQ(calls.asked[0], "idle?") << "a held display is not even asked whether it sleeps";
    EXPECT_EQ(calls.asked.size(), 3u);

    // A darkened level in the journal with the owed edits holds its channel.
    journal->published.lowPowerSetByUs = false;
    // Saved levels in the effective state hold both channels, so the sample is empty.
    journal->effective.savedDisplayBrightness = 0.6f;
    journal->effective.savedKeyboardBrightness = 0.3f;
    EXPECT_EQ(sampler.sample(), std::nullopt);

    // Once the restore has settled its levels are the last trusted ones.
    ASSERT_TRUE(journal->settled);
    clock.advance(Seconds(5));
    // Five seconds on, a settled display level of 0.6 replaces the display in last() while the
    // keyboard's 0.4 stays; two empty levels change nothing.
    journal->settled(0.6f, std::nullopt);
    EXPECT_EQ(sampler.last(), at(0.6f, 0.4f));
    journal->settled(std::nullopt, std::nullopt);
    EXPECT_EQ(sampler.last(), at(0.6f, 0.4f));

    // A manager that is gone holds nothing.
    journal->gone = true;
    // With both states gone, the fakes are read again in full.
    EXPECT_EQ(sampler.sample(), at(0.7f, 0.4f));
}

TEST_F(BrightnessSamplerTest, ACallbackThatOutlivesItsSamplerMergesNothing) {
    // Lives on the stack past the inner sampler; the no-op deleter on the shared_ptr means follow
    // never deletes it.
    FakeJournal journal;
    {
        BrightnessSampler shortLived(
            display, keyboard, [] { return Seconds(0); }, clock);
        shortLived.follow(std::shared_ptr<BrightnessJournal>(&journal, [](BrightnessJournal*) {}));
    }
    ASSERT_TRUE(journal.settled);
    // Calling the kept callback after its sampler is destroyed is expected to merge into nothing.
    journal.settled(0.5f, 0.5f);
}

} // namespace
} // namespace wyndlark
