/*
 * Keeps the last trusted display and keyboard levels in a shared slot that sample() and the
 * journal's settled-restore callback both merge into. sample() reads a channel only when the
 * journal does not hold it and its reading is not suspect. follow() sets the journal that holding
 * depends on and installs the callback, which holds the slot weakly.
 */
#include "app/devices/BrightnessSampler.h"

namespace wyndlark {

BrightnessSampler::BrightnessSampler(DisplayDimming& display, KeyboardBacklighting& keyboard,
                                     std::function<runtime::Seconds()> idleSeconds,
                                     runtime::Clock& clock, runtime::Seconds maxIdle)
    : m_display(display)
    , m_keyboard(keyboard)
    , m_idleSeconds(std::move(idleSeconds))
    , m_clock(clock)
    , m_maxIdle(maxIdle) {}

std::optional<BrightnessSample> BrightnessSampler::sample() {
    // Starts with both channels absent and the time now; that time becomes takenAt in last() if
    // anything is read.
    BrightnessSample fresh{std::nullopt, std::nullopt, m_clock.now()};
    // Held before suspect: a held channel asks nothing of the hardware.
    if (!displayHeld() && !displayReadingSuspect()) {
        if (const auto level = m_display.readBrightness()) {
            fresh.display = *level;
        }
    }
    if (!keyboardHeld() && !keyboardReadingSuspect()) {
        // The keyboard read gives a nested optional; both layers must be present for a level to
        // count.
        if (const auto level = m_keyboard.readBrightness(); level && *level) {
            fresh.keyboard = **level;
        }
    }
    if (!fresh.display && !fresh.keyboard) {
        return std::nullopt;
    }
    // m_last is never null, since it is made when the sampler is constructed, so it can be
    // dereferenced here.
    merge(*m_last, fresh);
    return fresh;
}

bool BrightnessSampler::displayReadingSuspect() {
    // || stops at an idle user, so isAsleep is asked only when the user is not idle.
    return m_idleSeconds() >= m_maxIdle || m_display.isAsleep();
}

bool BrightnessSampler::keyboardReadingSuspect() {
    return m_idleSeconds() >= m_maxIdle || m_keyboard.isSuppressedOrDimmed();
}

void BrightnessSampler::follow(std::shared_ptr<BrightnessJournal> journal) {
    m_journal = std::move(journal);
    if (!m_journal) {
        return;
    }
    // The callback holds the slot weakly and the clock by reference. A restore with neither level
    // merges nothing and leaves takenAt unchanged.
    m_journal->setDidSettleBrightness(
        [kept = std::weak_ptr<Kept>(m_last), &clock = m_clock](std::optional<float> display,
                                                               std::optional<float> keyboard) {
            const auto last = kept.lock();
            if (!last || (!display && !keyboard)) {
                return;
            }
            merge(*last, BrightnessSample{display, keyboard, clock.now()});
        });
}

void BrightnessSampler::merge(Kept& last, const BrightnessSample& sample) {
    // An empty slot takes the sample whole. Otherwise, with last {0.5, 0.3} and sample {0.7,
    // absent}, the result is {0.7, 0.3}, with the sample's time.
    BrightnessSample merged = last.value_or(sample);
    merged.takenAt = sample.takenAt;
    if (sample.display) {
        merged.display = sample.display;
    }
    if (sample.keyboard) {
        merged.keyboard = sample.keyboard;
    }
    last = merged;
}

bool BrightnessSampler::displayHeld() const {
    if (!m_journal) {
        return false;
    }
    // Our Low Power Mode holds the display whatever the effective state says.
    if (const auto published = m_journal->publishedState();
        published && published->lowPowerSetByUs) {
        return true;
    }
    // The effective state includes edits still owed to the journal, so a darkened level saved a
    // moment ago already holds the display.
    const auto effective = m_journal->effectiveState();
    return effective && effective->savedDisplayBrightness.has_value();
}

bool BrightnessSampler::keyboardHeld() const {
    if (!m_journal) {
        return false;
    }
    const auto effective = m_journal->effectiveState();
    return effective && effective->savedKeyboardBrightness.has_value();
}

} // namespace wyndlark
