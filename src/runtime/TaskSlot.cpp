#include "runtime/TaskSlot.h"

#include <utility>

namespace wyndlark::runtime {

struct TaskSlot::Task {
    Id id = 0;
    TimerId timer = 0;
    bool started = false;
    CancellationToken token;
};

namespace {

// The work is a parameter, so the callable (and what it captured) lives in this frame for as long
// as the coroutine it started runs.
QCoro::Task<void> runDetached(TaskSlot::Work work, CancellationToken token) {
    auto running = work(std::move(token));
    co_await running;
}

} // namespace

TaskSlot::TaskSlot(QObject& guard, Clock& clock)
    : m_guard(&guard)
    , m_clock(clock) {}

TaskSlot::~TaskSlot() {
    cancel();
}

TaskSlot::Id TaskSlot::schedule(Seconds delay, Work work) {
    cancel();
    auto task = std::make_shared<Task>();
    task->id = m_nextId++;
    m_task = task;
    // The timer holds the task's own state and never the slot, which may be gone when it fires.
    task->timer = m_clock.schedule(delay, [guard = m_guard, task, work = std::move(work)] {
        if (!guard || task->token.isCancelled()) {
            return;
        }
        task->started = true;
        auto detached = runDetached(work, task->token);
    });
    return task->id;
}

void TaskSlot::cancel() {
    if (!m_task) {
        return;
    }
    const std::shared_ptr<Task> task = std::exchange(m_task, nullptr);
    if (!task->started) {
        m_clock.cancel(task->timer);
    }
    task->token.cancel();
}

void TaskSlot::release() {
    m_task.reset();
}

std::optional<TaskSlot::Id> TaskSlot::current() const {
    if (!m_task) {
        return std::nullopt;
    }
    return m_task->id;
}

bool TaskSlot::isPending() const {
    return m_task && !m_task->started;
}

} // namespace wyndlark::runtime
