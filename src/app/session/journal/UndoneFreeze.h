#pragma once

#include "app/state/RuntimeState.h"

#include <QSet>
#include <QtGlobal>

namespace wyndlark {

// A lid-close freeze undone in the system after the journal write that would have confirmed it
// failed: the processes resumed and whether the Docker pause went too. Their journal entries must
// go; only entries without an identity (the intents written before the signal) are taken off.
struct UndoneFreeze {
    QSet<qint32> pids;
    bool docker = false;

    [[nodiscard]] bool isEmpty() const { return pids.isEmpty() && !docker; }
    // Removes the entries without identity of these pids, keeping the order of the others, and the
    // Docker pause when `docker`.
    void apply(RuntimeState& journal) const;

    bool operator==(const UndoneFreeze&) const = default;
};

} // namespace wyndlark
