#pragma once

#include "app/devices/BrightnessJournal.h"
#include "app/devices/BrightnessSample.h"
#include "app/devices/DisplayDimming.h"
#include "app/devices/KeyboardBacklighting.h"
#include "runtime/Clock.h"

#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// Keeps the last trusted reading of the display and keyboard levels, taken while the user was at
// the machine, so that a lid close can journal the level the user chose rather than a reading
// pulled down by dimming, sleep, auto-brightness or the session's own darkening. A channel is not
// read while the user has been idle `maxIdle` or longer, while its reading is doubtful, or while
// the journal holds it (followed through `follow`). Main thread; `idleSeconds` may be called from
// any thread.
class BrightnessSampler {
public:
    BrightnessSampler(DisplayDimming& display, KeyboardBacklighting& keyboard,
                      std::function<runtime::Seconds()> idleSeconds, runtime::Clock& clock,
                      runtime::Seconds maxIdle = runtime::Seconds(30));

    // Reads what may be read now and merges it into `last()`. Gives what was read now (not the
    // merged sample), or none when neither channel was read (then `last()` is unchanged).
    std::optional<BrightnessSample> sample();

    // The user has been idle `maxIdle` or longer, or the display is asleep (asked only when the
    // user is not idle).
    [[nodiscard]] bool displayReadingSuspect();
    // The user has been idle `maxIdle` or longer, or the system suppressed or dimmed the keyboard
    // backlight (asked only when the user is not idle).
    [[nodiscard]] bool keyboardReadingSuspect();

    // Holds the display while our Low Power Mode is on or a darkened display level is journaled,
    // and the keyboard while a keyboard level is journaled; merges the levels of every settled
    // restore. Replaces an earlier binding.
    void follow(std::shared_ptr<BrightnessJournal> journal);

    [[nodiscard]] const std::optional<BrightnessSample>& last() const { return *m_last; }

    [[nodiscard]] DisplayDimming& display() const { return m_display; }
    [[nodiscard]] KeyboardBacklighting& keyboard() const { return m_keyboard; }

private:
    using Kept = std::optional<BrightnessSample>;

    static void merge(Kept& last, const BrightnessSample& sample);
    [[nodiscard]] bool displayHeld() const;
    [[nodiscard]] bool keyboardHeld() const;

    DisplayDimming& m_display;
    KeyboardBacklighting& m_keyboard;
    std::function<runtime::Seconds()> m_idleSeconds;
    runtime::Clock& m_clock;
    runtime::Seconds m_maxIdle;
    std::shared_ptr<BrightnessJournal> m_journal;
    // Shared with the settled callback, which holds it weakly: a callback that outlives the
    // sampler merges nothing.
    std::shared_ptr<Kept> m_last = std::make_shared<Kept>();
};

} // namespace wyndlark
