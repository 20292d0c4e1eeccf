#pragma once

#include "app/devices/DisplayDimming.h"
#include "app/devices/KeyboardBacklighting.h"
#include "app/session/SessionOptions.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/PublishedState.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace wyndlark {

// Writing the display and keyboard brightness back after the lid-close darkening: the saved
// levels, the levels kept after a refused restore (written back only while a reading shows that
// no level was set since), the display level owed again once our Low Power Mode is off, and the
// re-assert of a restored level shortly after it, in case the system set the panel again
// meanwhile. Main thread.
class BrightnessRestore {
public:
    BrightnessRestore(QObject& guard, runtime::Clock& clock, Journal& journal,
                      PublishedState& published, DisplayDimming& display,
                      KeyboardBacklighting& keyboard, Clamshell clamshell,
                      runtime::Seconds reassertDelay);

    // Restore the saved display or keyboard level inside a transaction. What waits for a later
    // reading goes to `waiting`, failures to `errors`; returns the level written, if any.
    [[nodiscard]] std::optional<float> restoreDisplay(float saved, QStringList& waiting,
                                                      QStringList& errors);
    [[nodiscard]] std::optional<float> restoreKeyboard(float saved, QStringList& waiting,
                                                       QStringList& errors);
    // The system refuses to restore the level saved under `label` ("Display brightness"): keeps it
    // in the journal marked refused by `flag`, and gives the sentence that says so.
    [[nodiscard]] QString keepRefusedRestore(const QString& label, float saved, const QString& why,
                                             bool RuntimeState::*flag);

    // Writes the display level restored under our Low Power Mode again, once the mode is off.
    void settleDisplayAfterLowPower();
    // Forgets the display write owed after Low Power Mode, logging why; nothing when none is owed.
    void dropDisplayWrite(const QString& reason);
    // Clears the display write owed after Low Power Mode from the journal, or owes the clear.
    void clearDisplayWriteAfterLowPower();
    // Writes the restored levels once more after the re-assert delay, unless darkened again by
    // then. An absent level keeps the one already pending.
    void scheduleReassert(std::optional<float> display, std::optional<float> keyboard);

    // Low Power Mode went off while the journal could not be read: the display write owed after
    // it waits, at `level`, for the journal to read again.
    void oweDisplayWriteAfterUnreadOff(float level) { m_displayWriteAfterUnreadOff = level; }
    // Makes or drops that write, now that the journal has been read.
    void settleDisplayAfterUnreadOff();

private:
    void reassert();
    // A kept level was read above 0 while the reading is in doubt: journals the kept level (not
    // the reading), or owes it.
    void noteKeptDisplayReadLit(float level);
    // A kept level whose write failed is owed again as an ordinary restore.
    void makeRetryable(const QString& name, float saved, bool RuntimeState::*flag,
                       std::optional<KeptEdit> OwedEdits::*owed, QStringList& errors);
    // Why a kept display level cannot be read now, or the reading.
    [[nodiscard]] std::expected<float, QString> readKeptDisplay();
    [[nodiscard]] std::expected<float, QString> readKeptKeyboard();

    Journal& m_journal;
    PublishedState& m_published;
    DisplayDimming& m_display;
    KeyboardBacklighting& m_keyboard;
    Clamshell m_clamshell;
    runtime::Seconds m_reassertDelay;
    std::optional<float> m_displayWriteAfterUnreadOff;
    runtime::TaskSlot m_reassert;
};

} // namespace wyndlark
