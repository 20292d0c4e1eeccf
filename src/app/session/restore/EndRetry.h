#pragma once

#include "app/session/model/EndReason.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/transactions/CommandSettler.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

namespace wyndlark {

// The retry of an end that left something undone: once its delay has passed, the pending end is
// run again as a full end transaction (a pending quit as the user's end), unless it was cleared
// meanwhile. It ends only the session it was scheduled for (none, after an end that ran): a
// session started since is left running, and its own end restores what is left. Main thread.
class EndRetry {
public:
    EndRetry(QObject& guard, runtime::Clock& clock, const PublishedState& published,
             Lifecycle& lifecycle, runtime::Seconds delay, CommandSettler::EndEntry end);

    // The end for `reason` is pending and runs again after the delay, replacing a retry already
    // scheduled; a quit is no longer under way.
    void schedule(EndReason reason);
    // Drops the scheduled retry; the pending end stays.
    void cancel() { m_timer.cancel(); }
    [[nodiscard]] bool isScheduled() const { return m_timer.current().has_value(); }

private:
    // Runs the pending end again, unless a session started since it was scheduled for
    // `scheduledFor` (the start of the session it was for; none after an end that ran).
    [[nodiscard]] QCoro::Task<void> retry(std::optional<runtime::WallTime> scheduledFor);

    QPointer<QObject> m_guard;
    const PublishedState& m_published;
    Lifecycle& m_lifecycle;
    runtime::Seconds m_delay;
    CommandSettler::EndEntry m_end;
    runtime::TaskSlot m_timer;
};

} // namespace wyndlark
