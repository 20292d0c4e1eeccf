/*
 * Runs a thread that waits out the limit and then, every 50 ms, opens the FIFO for writing and
 * closes it at once, until the destructor sets the stop flag under the mutex, wakes the thread and
 * joins it.
 */
#include "support/FifoRescue.h"

#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <fcntl.h>

namespace wyndlark::testkit {

FifoRescue::FifoRescue(const QString& path, std::chrono::milliseconds limit)
    : m_path(QFile::encodeName(path))
    , m_thread([this, limit] { run(limit); }) {}

FifoRescue::~FifoRescue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void FifoRescue::run(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // True means the destructor stopped it before the limit, so no writer ever opens the FIFO.
    if (m_changed.wait_for(lock, limit, [this] { return m_stopped; })) {
        return;
    }
    // Opening for writing without blocking succeeds only once a reader is there.
    while (!m_changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopped; })) {
        const UniqueFd writer(::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
}

} // namespace wyndlark::testkit
