#include "app/session/restore/BrightnessRestore.h"

#include "runtime/Log.h"
#include "runtime/Text.h"

namespace wyndlark {

BrightnessRestore::BrightnessRestore(QObject& guard, runtime::Clock& clock, Journal& journal,
                                     PublishedState& published, DisplayDimming& display,
                                     KeyboardBacklighting& keyboard, runtime::Seconds reassertDelay)
    : m_journal(journal)
    , m_published(published)
    , m_display(display)
    , m_keyboard(keyboard)
    , m_reassertDelay(reassertDelay)
    , m_reassert(guard, clock) {}

void BrightnessRestore::settleDisplayAfterUnreadOff() {
    if (!m_displayWriteAfterUnreadOff) {
        return;
    }
    const float level = *std::exchange(m_displayWriteAfterUnreadOff, std::nullopt);
    const RuntimeState journal = m_journal.withOwedEdits();
    if (journal.displayRestoredUnderLowPower == level && !journal.lowPowerSetByUs) {
        Log::info(QStringLiteral("journal readable again after low power mode went off; writing "
                                 "the display owed after it"));
        settleDisplayAfterLowPower();
        return;
    }
    Log::info(QStringLiteral("display write owed after low power mode (") + text::describe(level) +
              QStringLiteral(") not made: the journal read back after the switch-off does not owe "
                             "it"));
}

void BrightnessRestore::settleDisplayAfterLowPower() {
    const RuntimeState journal = m_journal.withOwedEdits();
    if (!journal.displayRestoredUnderLowPower || journal.lowPowerSetByUs) {
        return;
    }
    const float level = *journal.displayRestoredUnderLowPower;
    if (journal.savedDisplayBrightness) {
        dropDisplayWrite(QStringLiteral("darkened again"));
        return;
    }
    if (auto set = m_display.setBrightness(level); !set) {
        Log::error(QStringLiteral("display restore after low power mode failed: ") +
                   set.error().description());
        clearDisplayWriteAfterLowPower();
        return;
    }
    Log::info(QStringLiteral("display restored again after low power mode (brightness ") +
              text::describe(level) + QLatin1Char(')'));
    m_published.callDidSettleBrightness(level, std::nullopt);
    clearDisplayWriteAfterLowPower();
    scheduleReassert(level, std::nullopt);
}

void BrightnessRestore::dropDisplayWrite(const QString& reason) {
    if (!m_journal.withOwedEdits().displayRestoredUnderLowPower) {
        return;
    }
    Log::info(QStringLiteral("display restore after low power mode dropped: ") + reason);
    clearDisplayWriteAfterLowPower();
    PendingReassert pending = m_published.pendingReassert();
    pending.display.reset();
    m_published.setPendingReassert(pending);
}

void BrightnessRestore::clearDisplayWriteAfterLowPower() {
    const auto written = m_journal.write(
        [](RuntimeState& journal) { journal.displayRestoredUnderLowPower.reset(); });
    if (written) {
        return;
    }
    m_journal.owe([](OwedEdits& owed) {
        owed.displayWriteAfterLowPowerCleared = true;
        if (owed.display) {
            if (auto* restored = owed.display->as<KeptEdit::Restored>();
                restored && restored->underLowPower) {
                restored->underLowPower = false;
            }
        }
    });
    Log::error(QStringLiteral("could not clear the display write owed after low power mode from "
                              "the journal: ") +
               written.error().description() +
               QStringLiteral("; it is not made, and the next journal write or transaction clears "
                              "it"));
}

void BrightnessRestore::scheduleReassert(std::optional<float> display,
                                         std::optional<float> keyboard) {
    if (!display && !keyboard) {
        return;
    }
    const PendingReassert pending = m_published.pendingReassert();
    m_reassert.cancel();
    m_published.setPendingReassert(PendingReassert{display ? display : pending.display,
                                                   keyboard ? keyboard : pending.keyboard});
    // The slot is this object's and goes with it, so the task may reach it while it runs.
    m_reassert.schedule(m_reassertDelay, [this](runtime::CancellationToken) -> QCoro::Task<void> {
        reassert();
        co_return;
    });
    m_published.setReassertTask(m_reassert.current());
}

void BrightnessRestore::reassert() {
    const PendingReassert pending = m_published.pendingReassert();
    m_published.setPendingReassert(PendingReassert{});
    const RuntimeState journal = m_journal.withOwedEdits();
    if (pending.display) {
        const QString level = text::describe(*pending.display);
        if (journal.savedDisplayBrightness) {
            Log::info(QStringLiteral("display restore re-assert skipped: darkened again"));
        } else if (auto set = m_display.setBrightness(*pending.display); set) {
            Log::info(QStringLiteral("display restore re-asserted (brightness ") + level +
                      QLatin1Char(')'));
        } else {
            Log::info(QStringLiteral("display restore re-assert failed: ") +
                      set.error().description());
        }
    }
    if (pending.keyboard) {
        const QString level = text::describe(*pending.keyboard);
        if (journal.savedKeyboardBrightness) {
            Log::info(QStringLiteral("keyboard restore re-assert skipped: darkened again"));
        } else if (auto set = m_keyboard.setBrightness(*pending.keyboard); set) {
            Log::info(QStringLiteral("keyboard restore re-asserted (brightness ") + level +
                      QLatin1Char(')'));
        } else {
            Log::info(QStringLiteral("keyboard restore re-assert failed: ") +
                      set.error().description());
        }
    }
}

} // namespace wyndlark
