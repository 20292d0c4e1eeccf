#pragma once

#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark::runtime {

// The one delayed task of a kind (a retry, a re-check): scheduling a new task cancels and replaces
// the one the slot holds. A task starts once its delay has passed on the clock, and only if it was
// neither cancelled nor replaced meanwhile and its guard object still lives; destroying the slot
// cancels its task. A task that has started learns of a later cancel through its token, and must
// check the token and its guard after every wait of its own. Every task has an identity of its
// own, so a caller can tell whether the slot still holds the task it saw. Main thread only.
class TaskSlot {
public:
    // Never 0, so 0 can stand for "no task" where a plain number is needed.
    using Id = std::uint64_t;
    using Work = std::function<QCoro::Task<void>(CancellationToken)>;

    TaskSlot(QObject& guard, Clock& clock);
    ~TaskSlot();
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;

    // Cancels the task held now and schedules `work` to start after `delay`.
    Id schedule(Seconds delay, Work work);
    // Cancels the task held now, pending or started, and holds none.
    void cancel();
    // Holds no task any more without cancelling the one it held: for a started task that is done
    // with its slot, so that the next schedule or cancel leaves it alone.
    void release();

    // The task held now, pending or started; absent when none is held.
    [[nodiscard]] std::optional<Id> current() const;
    // A task is held and has not started yet.
    [[nodiscard]] bool isPending() const;

private:
    struct Task;

    QPointer<QObject> m_guard;
    Clock& m_clock;
    std::shared_ptr<Task> m_task;
    Id m_nextId = 1;
};

} // namespace wyndlark::runtime
