/*
 * Writes saved display and keyboard brightness back and keeps the journal consistent when its
 * writes fail. A level whose restore was refused earlier is "kept": it is written back only when a
 * fresh reading shows nothing was set since, and a reading above 0 clears it instead. A journal
 * write that fails is held as an owed edit through owe or keepUncleared, and withOwedEdits shows
 * it to later decisions before it reaches disk. A display restore made under our Low Power Mode is
 * recorded, then written again once the mode is off. scheduleReassert queues one later rewrite of
 * given levels.
 */
#include "app/session/restore/BrightnessRestore.h"

#include "runtime/Log.h"
#include "runtime/Text.h"

namespace wyndlark {

namespace {

const QString kLidNotOpen = QStringLiteral("the lid is not known to be open");
const QString kSuppressed = QStringLiteral("macOS has the backlight suppressed or dimmed");

QString unreadable(const DisplayPowerError& error) {
    return QStringLiteral("it could not be read (") + error.description() + QLatin1Char(')');
}

// Of a kept level that reads above 0: a level was set since the refused restore.
QString setSinceLine(const QString& name, float reading, float saved) {
    return name + QStringLiteral(" reads ") + text::describe(reading) +
           QStringLiteral(", set since its restore to ") + text::describe(saved) +
           QStringLiteral(" was refused; left as set, and the saved value cleared");
}

QString setSinceUnclearedLine(const QString& name, const StoreError& error) {
    return name +
           QStringLiteral(" was set since its restore was refused, but the saved value could not "
                          "be cleared: ") +
           error.description() + QStringLiteral("; it will be retried");
}

} // namespace

BrightnessRestore::BrightnessRestore(QObject& guard, runtime::Clock& clock, Journal& journal,
                                     PublishedState& published, DisplayDimming& display,
                                     KeyboardBacklighting& keyboard, Clamshell clamshell,
                                     runtime::Seconds reassertDelay)
    : m_journal(journal)
    , m_published(published)
    , m_display(display)
    , m_keyboard(keyboard)
    , m_clamshell(std::move(clamshell))
    , m_reassertDelay(reassertDelay)
    , m_reassert(guard, clock) {}

// Writes the level held in m_displayWriteAfterUnreadOff, noted when Low Power Mode went off while
// the journal could not be read. It goes ahead only if the now-readable journal still owes that
// same level and no longer marks the mode as ours; otherwise the level is only logged and
// discarded.
void BrightnessRestore::settleDisplayAfterUnreadOff() {
    if (!m_displayWriteAfterUnreadOff) {
        return;
    }
    // Taken out first, so the held level is consumed exactly once, whatever the outcome.
    const float level = *std::exchange(m_displayWriteAfterUnreadOff, std::nullopt);
    const RuntimeState journal = m_journal.withOwedEdits();
    // Example: 0.6 held, the journal owes 0.6 and lowPowerSetByUs is false, so it is written. If
    // the journal owes 0.5 or nothing, it is only logged.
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
    // While the mode is still marked ours, the owed write waits for the switch-off.
    if (!journal.displayRestoredUnderLowPower || journal.lowPowerSetByUs) {
        return;
    }
    const float level = *journal.displayRestoredUnderLowPower;
    // A darkening saved since wins over the owed level. The level is dropped together with its
    // pending display reassert.
    if (journal.savedDisplayBrightness) {
        dropDisplayWrite(QStringLiteral("darkened again"));
        return;
    }
    if (auto set = m_display.setBrightness(level); !set) {
        Log::error(QStringLiteral("display restore after low power mode failed: ") +
                   set.error().description());
        // A failed write is not retried: the owed level is cleared all the same.
        clearDisplayWriteAfterLowPower();
        return;
    }
    Log::info(QStringLiteral("display restored again after low power mode (brightness ") +
              text::describe(level) + QLatin1Char(')'));
    m_published.callDidSettleBrightness(level, std::nullopt);
    clearDisplayWriteAfterLowPower();
    // Queues the display only; scheduleReassert keeps any pending keyboard level.
    scheduleReassert(level, std::nullopt);
}

void BrightnessRestore::dropDisplayWrite(const QString& reason) {
    // Read through owed edits, so a clear still waiting for the journal counts as done and is not
    // repeated.
    if (!m_journal.withOwedEdits().displayRestoredUnderLowPower) {
        return;
    }
    Log::info(QStringLiteral("display restore after low power mode dropped: ") + reason);
    clearDisplayWriteAfterLowPower();
    PendingReassert pending = m_published.pendingReassert();
    pending.display.reset();
    m_published.setPendingReassert(pending);
}

// If the journal refuses, the clear is held as an owed edit. An owed Restored edit also loses its
// under-low-power mark, so that applying it later does not record the level as owed again.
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
    // With nothing to queue, an earlier pending reassert and its task are left untouched.
    if (!display && !keyboard) {
        return;
    }
    const PendingReassert pending = m_published.pendingReassert();
    m_reassert.cancel();
    // Merges with the pending pair: a kind not given here keeps its earlier level, and the timer
    // restarts. Example: pending display 0.5, then a call with keyboard 0.3, gives display 0.5 and
    // keyboard 0.3 after one fresh delay.
    m_published.setPendingReassert(PendingReassert{display ? display : pending.display,
                                                   keyboard ? keyboard : pending.keyboard});
    // The slot is this object's and goes with it, so the task may reach it while it runs.
    m_reassert.schedule(m_reassertDelay, [this](runtime::CancellationToken) -> QCoro::Task<void> {
        reassert();
        co_return;
    });
    // Publishes the slot's current task, so others can see that a reassert is pending.
    m_published.setReassertTask(m_reassert.current());
}

void BrightnessRestore::reassert() {
    // The pending pair is taken and cleared first, so each level is reasserted at most once.
    const PendingReassert pending = m_published.pendingReassert();
    m_published.setPendingReassert(PendingReassert{});
    const RuntimeState journal = m_journal.withOwedEdits();
    if (pending.display) {
        const QString level = text::describe(*pending.display);
        // A kind saved again since is skipped, so the reassert does not undo the new darkening. A
        // failed write is only logged.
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

// A reading counts only with the lid known to be open and the panel awake, checked both before and
// after the read.
std::expected<float, QString> BrightnessRestore::readKeptDisplay() {
    if (m_clamshell() != false) {
        return std::unexpected(kLidNotOpen);
    }
    const QString asleep = QStringLiteral("the display is asleep");
    if (m_display.isAsleep()) {
        return std::unexpected(asleep);
    }
    const auto reading = m_display.readBrightness();
    if (!reading) {
        return std::unexpected(unreadable(reading.error()));
    }
    // The panel may have gone to sleep during the read, which then says nothing.
    if (m_display.isAsleep()) {
        return std::unexpected(asleep);
    }
    return *reading;
}

// Same checks for the keyboard, plus one more: a reading that comes back absent is a reason to
// wait, not a 0.
std::expected<float, QString> BrightnessRestore::readKeptKeyboard() {
    if (m_clamshell() != false) {
        return std::unexpected(kLidNotOpen);
    }
    if (m_keyboard.isSuppressedOrDimmed()) {
        return std::unexpected(kSuppressed);
    }
    const auto reading = m_keyboard.readBrightness();
    if (!reading) {
        return std::unexpected(unreadable(reading.error()));
    }
    if (m_keyboard.isSuppressedOrDimmed()) {
        return std::unexpected(kSuppressed);
    }
    if (!*reading) {
        return std::unexpected(QStringLiteral("it reads as absent"));
    }
    return **reading;
}

// Returns the level written, or nullopt when nothing was written. `waiting` collects kept levels
// that cannot be judged yet, and `errors` collects failures; both are for the caller to report.
std::optional<float> BrightnessRestore::restoreDisplay(float saved, QStringList& waiting,
                                                       QStringList& errors) {
    const QString name = QStringLiteral("display brightness");
    const QString kept = name + QLatin1Char(' ') + text::describe(saved) +
                         QStringLiteral(", kept after a refused restore, ");
    // Only a kept level needs a reading first; an ordinary saved level is written straight away.
    if (m_journal.withOwedEdits().displayRestoreRefused) {
        // A kept level is written back only while a reading shows no level was set since.
        const auto reading = readKeptDisplay();
        if (!reading) {
            waiting << kept + QStringLiteral("not read: ") + reading.error();
            return std::nullopt;
        }
        // A doubt from the journal means a reading above 0 may not be a level set since. Such a
        // reading is only recorded through noteKeptDisplayReadLit, and the kept level goes on
        // waiting.
        const std::optional<QString> doubt = m_journal.keptDisplayReadDoubt();
        if (*reading > 0) {
            if (doubt) {
                noteKeptDisplayReadLit(saved);
                waiting << kept + QStringLiteral("reads ") + text::describe(*reading) +
                               QLatin1Char(' ') + *doubt +
                               QStringLiteral("; that is not taken as a level set since");
                return std::nullopt;
            }
            // Above 0 with no doubt, a level was set since. The save and the refused flag are both
            // cleared, and a refused clear is held as an owed Clear edit.
            Log::info(setSinceLine(name, *reading, saved));
            const auto cleared = m_journal.write([](RuntimeState& journal) {
                journal.savedDisplayBrightness.reset();
                journal.displayRestoreRefused = false;
            });
            if (!cleared) {
                m_journal.owe([saved](OwedEdits& owed) { owed.display = KeptEdit::Clear{saved}; });
                errors << setSinceUnclearedLine(name, cleared.error());
            }
            m_published.callDidSettleBrightness(*reading, std::nullopt);
            return std::nullopt;
        }
        // The reading is 0 here. If an earlier reading above 0 of this same saved level was
        // recorded, this 0 may be the user's, and nothing is written. Example: saved 0.7 and
        // keptDisplayReadLit 0.7 means it waits; with keptDisplayReadLit unset, 0.7 is written
        // below.
        const RuntimeState journal = m_journal.withOwedEdits();
        if (journal.displayRestoreRefused && journal.savedDisplayBrightness &&
            journal.keptDisplayReadLit == journal.savedDisplayBrightness) {
            // A reading above 0 showed the darkening undone, so this 0 may be the user's.
            waiting << (doubt ? kept + QStringLiteral("reads 0 ") + *doubt +
                                    QStringLiteral(", after a reading above 0 showed its "
                                                   "darkening undone; that 0 may be a level set "
                                                   "since, so the kept value is not written")
                              : kept + QStringLiteral(
                                           "reads 0 after a reading above 0 showed its darkening "
                                           "undone; that 0 may be a level set since or one macOS "
                                           "still holds the panel at after a lid close, and only "
                                           "a reading above 0 tells them apart, so the kept value "
                                           "is not written"));
            return std::nullopt;
        }
    }

    // A failed write of a kept level loses its refused mark through makeRetryable, so it counts as
    // not restored again.
    if (auto set = m_display.setBrightness(saved); !set) {
        errors << QStringLiteral("could not restore display brightness: ") +
                      set.error().description();
        makeRetryable(name, saved, &RuntimeState::displayRestoreRefused, &OwedEdits::display,
                      errors);
        return std::nullopt;
    }
    Log::info(QStringLiteral("display restored (brightness ") + text::describe(saved) +
              QLatin1Char(')'));
    m_published.callDidSettleBrightness(saved, std::nullopt);
    // With our Low Power Mode on, the written level is also journaled as owed, so that
    // settleDisplayAfterLowPower writes it again once the mode is off.
    const bool ours = m_journal.withOwedEdits().lowPowerSetByUs;
    const JournalEdit restored = [saved, ours](RuntimeState& journal) {
        journal.savedDisplayBrightness.reset();
        journal.displayRestoreRefused = false;
        journal.displayRestoredUnderLowPower = ours ? std::optional(saved) : std::nullopt;
    };
    // A refused clear is held through keepUncleared. If the level was kept, an owed Restored edit
    // also makes later reads through withOwedEdits see it as restored.
    if (const auto written = m_journal.write(restored); !written) {
        const QString text =
            QStringLiteral("display brightness restored but the journal entry could not be "
                           "cleared: ") +
            written.error().description() + QStringLiteral("; it will be retried");
        m_journal.keepUncleared(text, restored);
        errors << text;
        if (m_published.state().displayRestoreRefused) {
            m_journal.owe([saved, ours](OwedEdits& owed) {
                owed.display = KeptEdit::Restored{saved, ours};
            });
        }
    }
    // Returns the saved level even when the journal clear failed, because the display itself was
    // written.
    return saved;
}

std::optional<float> BrightnessRestore::restoreKeyboard(float saved, QStringList& waiting,
                                                        QStringList& errors) {
    const QString name = QStringLiteral("keyboard backlight");
    if (m_journal.withOwedEdits().keyboardRestoreRefused) {
        const auto reading = readKeptKeyboard();
        if (!reading) {
            waiting << name + QLatin1Char(' ') + text::describe(saved) +
                           QStringLiteral(", kept after a refused restore, not read: ") +
                           reading.error();
            return std::nullopt;
        }
        // Unlike the display, a reading above 0 is taken as a level set since with no doubt check.
        if (*reading > 0) {
            Log::info(setSinceLine(name, *reading, saved));
            const auto cleared = m_journal.write([](RuntimeState& journal) {
                journal.savedKeyboardBrightness.reset();
                journal.keyboardRestoreRefused = false;
            });
            if (!cleared) {
                m_journal.owe([saved](OwedEdits& owed) { owed.keyboard = KeptEdit::Clear{saved}; });
                errors << setSinceUnclearedLine(name, cleared.error());
            }
            m_published.callDidSettleBrightness(std::nullopt, *reading);
            return std::nullopt;
        }
        // The keyboard's 0 is never in doubt: the kept level is written back.
    }

    if (auto set = m_keyboard.setBrightness(saved); !set) {
        errors << QStringLiteral("could not restore keyboard backlight: ") +
                      set.error().description();
        makeRetryable(name, saved, &RuntimeState::keyboardRestoreRefused, &OwedEdits::keyboard,
                      errors);
        return std::nullopt;
    }
    Log::info(QStringLiteral("keyboard backlight restored (brightness ") + text::describe(saved) +
              QLatin1Char(')'));
    m_published.callDidSettleBrightness(std::nullopt, saved);
    // Same clearing as the display, but with no low power record, since only the display is
    // written again after the mode.
    const JournalEdit cleared = [](RuntimeState& journal) {
        journal.savedKeyboardBrightness.reset();
        journal.keyboardRestoreRefused = false;
    };
    if (const auto written = m_journal.write(cleared); !written) {
        const QString text =
            QStringLiteral("keyboard backlight restored but the journal entry could not be "
                           "cleared: ") +
            written.error().description() + QStringLiteral("; it will be retried");
        m_journal.keepUncleared(text, cleared);
        errors << text;
        if (m_published.state().keyboardRestoreRefused) {
            m_journal.owe([saved](OwedEdits& owed) {
                owed.keyboard = KeptEdit::Restored{saved, false};
            });
        }
    }
    return saved;
}

void BrightnessRestore::makeRetryable(const QString& name, float saved, bool RuntimeState::*flag,
                                      std::optional<KeptEdit> OwedEdits::*owed,
                                      QStringList& errors) {
    // Called after a failed write. A level not marked refused stays saved and counts as not
    // restored without any change. A marked one is unmarked so that it counts as not restored
    // again. If the journal refuses that too, an owed Unflag edit holds the change.
    if (!(m_journal.withOwedEdits().*flag)) {
        // Not kept: the failed write leaves the level saved and owed as it is.
        return;
    }
    const auto written = m_journal.write([flag](RuntimeState& journal) { journal.*flag = false; });
    if (written) {
        return;
    }
    m_journal.owe([owed, saved](OwedEdits& edits) { edits.*owed = KeptEdit::Unflag{saved}; });
    errors << QStringLiteral("could not mark the ") + name + QStringLiteral(" for retry: ") +
                  written.error().description() +
                  QStringLiteral("; it still counts as not restored, and Wyndlark retries it "
                                 "itself until the journal takes the change");
}

// Records that this kept level read above 0. restoreDisplay uses the record to treat a later 0
// reading as possibly the user's. Nothing is written when the same level is already recorded.
void BrightnessRestore::noteKeptDisplayReadLit(float level) {
    if (m_journal.withOwedEdits().keptDisplayReadLit == level) {
        return;
    }
    const auto written =
        m_journal.write([level](RuntimeState& journal) { journal.keptDisplayReadLit = level; });
    if (written) {
        return;
    }
    // Held in memory when the journal refuses, so withOwedEdits still shows the record to later
    // restores.
    m_journal.owe([level](OwedEdits& owed) { owed.displayReadLit = level; });
    Log::error(QStringLiteral("display brightness ") + text::describe(level) +
               QStringLiteral(", kept after a refused restore, read above 0, but the journal "
                              "could not record it: ") +
               written.error().description() +
               QStringLiteral("; this process holds it, and the next journal write or "
                              "transaction tries again"));
}

// Marks a level whose restore was refused and returns the sentence that reports it. A level
// already marked only gets the sentence.
QString BrightnessRestore::keepRefusedRestore(const QString& label, float saved, const QString& why,
                                              bool RuntimeState::*flag) {
    const QString level = label + QLatin1Char(' ') + text::describe(saved) + QStringLiteral(": ");
    const QString sentence = level + why + QLatin1Char('.');
    if (m_published.state().*flag) {
        return sentence;
    }
    // Marked refused, the level stays journaled but no longer keeps an end incomplete.
    const auto written = m_journal.write([flag](RuntimeState& journal) { journal.*flag = true; });
    // If the mark cannot be written, the level still counts as not restored, and the returned text
    // says so instead of the plain sentence.
    if (!written) {
        return level + why + QStringLiteral("; it could not be marked as refused (") +
               written.error().description() +
               QStringLiteral("), so it still counts as not restored.");
    }
    return sentence;
}

} // namespace wyndlark
