#pragma once

#include "app/devices/DisplayDimming.h"
#include "app/devices/KeyboardBacklighting.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/PublishedState.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QObject>
#include <QString>
#include <optional>

namespace wyndlark {

// Writing the display and keyboard brightness back after the lid-close darkening: the display
// level owed again once our Low Power Mode is off, and the re-assert of a restored level shortly
// after it, in case the system set the panel again meanwhile. Main thread.
class BrightnessRestore {
public:
    BrightnessRestore(QObject& guard, runtime::Clock& clock, Journal& journal,
                      PublishedState& published, DisplayDimming& display,
                      KeyboardBacklighting& keyboard, runtime::Seconds reassertDelay);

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

    Journal& m_journal;
    PublishedState& m_published;
    DisplayDimming& m_display;
    KeyboardBacklighting& m_keyboard;
    runtime::Seconds m_reassertDelay;
    std::optional<float> m_displayWriteAfterUnreadOff;
    runtime::TaskSlot m_reassert;
};

} // namespace wyndlark
