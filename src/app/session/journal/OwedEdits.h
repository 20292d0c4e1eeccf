#pragma once

#include "app/session/journal/KeptEdit.h"
#include "app/session/journal/UndoneFreeze.h"
#include "app/state/RuntimeState.h"

#include <QStringList>
#include <optional>

namespace wyndlark {

// Journal edits that are already true in the system but that a failed write of state.json could
// not record. They live in memory only, are replayed onto every later journal write until one
// succeeds, and are applied over the published journal wherever the journal's truth is needed.
struct OwedEdits {
    UndoneFreeze freeze;
    std::optional<KeptEdit> display;
    std::optional<KeptEdit> keyboard;
    // Clear displayRestoredUnderLowPower.
    bool displayWriteAfterLowPowerCleared = false;
    // Clear lowPowerSetByUs.
    bool lowPowerOff = false;
    // Record this kept display level, read above 0, as keptDisplayReadLit.
    std::optional<float> displayReadLit;

    [[nodiscard]] bool isEmpty() const;
    // Applies every edit, in a fixed order; an edit whose entry no longer matches does nothing.
    void apply(RuntimeState& journal) const;

    // What the journal took when a write with these edits succeeded, for the log: the kept
    // brightness lines, then the Low Power Mode lines. The undone freeze has no line.
    [[nodiscard]] QStringList keptLines() const;
    [[nodiscard]] QStringList lowPowerLines() const;
    // Clears of kept brightness entries that are settled in the system but still wait for the
    // journal.
    [[nodiscard]] QStringList clearsWaiting() const;

    bool operator==(const OwedEdits&) const = default;
};

} // namespace wyndlark
