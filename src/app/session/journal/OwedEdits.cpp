/*
 * Replays the edits owed to the journal onto a RuntimeState and turns them into log lines. apply
 * runs them in a fixed order: the undone freeze, the drop of displayRestoredUnderLowPower, the
 * display and keyboard kept edits, the lowPowerSetByUs clear, then the displayReadLit record. A
 * kept edit touches its entry only while that entry is still refused at the same saved level, so
 * replaying an edit onto a journal that has moved on changes nothing.
 */
#include "app/session/journal/OwedEdits.h"

#include "runtime/Text.h"

namespace wyndlark {

namespace {

const QString kDisplayName = QStringLiteral("display brightness");
const QString kKeyboardName = QStringLiteral("keyboard backlight");

// Applies a kept edit to one control's entry; `restoredUnderLowPower` receives the display's
// record of a restore under our Low Power Mode, and is null for the keyboard.
void applyKept(const KeptEdit& edit, bool& refused, std::optional<float>& saved,
               std::optional<float>* restoredUnderLowPower) {
    // An entry no longer refused has moved on, so the edit does nothing.
    if (!refused) {
        return;
    }
    // The match is exact float equality: a saved 0.5 matches an edit for 0.5 but not one for
    // 0.50001, which then leaves the entry alone.
    if (!saved || *saved != edit.level()) {
        return;
    }
    // Unflag keeps the saved level so that the ordinary restore can retry it; Clear and Restored
    // drop both the level and the flag.
    if (edit.as<KeptEdit::Unflag>()) {
        refused = false;
        return;
    }
    saved.reset();
    refused = false;
    // For the display only, a Restored edit overwrites the low-power record: its level when the
    // restore happened under our Low Power Mode, otherwise nothing. A Clear leaves the record as
    // it was.
    if (const auto* restored = edit.as<KeptEdit::Restored>(); restored && restoredUnderLowPower) {
        *restoredUnderLowPower =
            restored->underLowPower ? std::optional<float>(restored->value) : std::nullopt;
    }
}

void addWaiting(QStringList& lines, const std::optional<KeptEdit>& edit, const QString& name) {
    if (!edit) {
        return;
    }
    const QString level = name + QLatin1Char(' ') + text::describe(edit->level());
    // Unflag gets no waiting line because it is not a clear.
    if (edit->as<KeptEdit::Restored>()) {
        lines << level + QStringLiteral(", restored, still to be cleared from the journal");
    } else if (edit->as<KeptEdit::Clear>()) {
        lines << level +
                     QStringLiteral(", set since its refused restore, still to be cleared from the "
                                    "journal");
    }
}

} // namespace

bool OwedEdits::isEmpty() const {
    return freeze.isEmpty() && !display && !keyboard && !displayWriteAfterLowPowerCleared &&
           !lowPowerOff && !displayReadLit;
}

void OwedEdits::apply(RuntimeState& journal) const {
    freeze.apply(journal);
    // Runs before the display edit, so a Restored edit applied next can set the record again after
    // this drop.
    if (displayWriteAfterLowPowerCleared) {
        journal.displayRestoredUnderLowPower.reset();
    }
    if (display) {
        applyKept(*display, journal.displayRestoreRefused, journal.savedDisplayBrightness,
                  &journal.displayRestoredUnderLowPower);
    }
    if (keyboard) {
        applyKept(*keyboard, journal.keyboardRestoreRefused, journal.savedKeyboardBrightness,
                  nullptr);
    }
    if (lowPowerOff) {
        journal.lowPowerSetByUs = false;
    }
    // Recorded only while the display is still refused at exactly that level; otherwise the value
    // would describe a level the journal no longer keeps.
    if (displayReadLit && journal.displayRestoreRefused && journal.savedDisplayBrightness &&
        *journal.savedDisplayBrightness == *displayReadLit) {
        journal.keptDisplayReadLit = displayReadLit;
    }
}

QStringList OwedEdits::keptLines() const {
    QStringList lines;
    if (display) {
        lines << display->written(kDisplayName);
    }
    if (keyboard) {
        lines << keyboard->written(kKeyboardName);
    }
    if (displayReadLit) {
        lines << QStringLiteral("display brightness ") + text::describe(*displayReadLit) +
                     QStringLiteral(", kept after a refused restore, journaled as read above 0");
    }
    return lines;
}

QStringList OwedEdits::lowPowerLines() const {
    QStringList lines;
    if (displayWriteAfterLowPowerCleared) {
        lines << QStringLiteral("display write owed after low power mode cleared from the journal");
    }
    if (lowPowerOff) {
        lines << QStringLiteral("low power mode, switched off, cleared from the journal");
    }
    return lines;
}

QStringList OwedEdits::clearsWaiting() const {
    QStringList lines;
    addWaiting(lines, display, kDisplayName);
    addWaiting(lines, keyboard, kKeyboardName);
    return lines;
}

} // namespace wyndlark
