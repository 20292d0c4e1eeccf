#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace wyndlark::testkit {

// Frees a reader that waits in the open of the FIFO at `path` once `limit` has passed, so that a
// test of a reader that must not wait fails instead of hanging: a writer that opens the FIFO and
// closes it again ends the wait. Nothing is done when the object goes before the limit.
class FifoRescue {
public:
    FifoRescue(const QString& path, std::chrono::milliseconds limit);
    ~FifoRescue();
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

private:
    void run(std::chrono::milliseconds limit);

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace wyndlark::testkit
