#pragma once

#include "app/session/model/EndReason.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/transactions/CommandSettler.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QObject>
#include <QPointer>

namespace wyndlark {

// The retry of an end that left something undone: once its delay has passed, the pending end is
// run again as a full end transaction (a pending quit as the user's end), unless it was cleared
// meanwhile. Main thread.
class EndRetry {
public:
    EndRetry(QObject& guard, runtime::Clock& clock, Lifecycle& lifecycle, runtime::Seconds delay,
             CommandSettler::EndEntry end);

    // The end for `reason` is pending and runs again after the delay, replacing a retry already
    // scheduled; a quit is no longer under way.
    void schedule(EndReason reason);
    // Drops the scheduled retry; the pending end stays.
    void cancel() { m_timer.cancel(); }
    [[nodiscard]] bool isScheduled() const { return m_timer.current().has_value(); }

private:
    QPointer<QObject> m_guard;
    Lifecycle& m_lifecycle;
    runtime::Seconds m_delay;
    CommandSettler::EndEntry m_end;
    runtime::TaskSlot m_timer;
};

} // namespace wyndlark
