#include "app/shell/wifi/WiFiCost.h"

#include "platform/NetworkPathMonitor.h"
#include "runtime/Spawn.h"

#include <QEventLoop>
#include <mutex>

namespace wyndlark {

namespace {

// Lets only the first path report answer, even when a second arrives before the cancel does.
class Once {
public:
    [[nodiscard]] bool claim() {
        std::lock_guard lock(m_lock);
        if (m_done) {
            return false;
        }
        m_done = true;
        return true;
    }

private:
    std::mutex m_lock;
    bool m_done = false;
};

// On the probe's own thread: runs an event loop of its own until the monitor's first report.
bool probe(const QString& root) {
    Once once;
    bool metered = false;
    QEventLoop loop;
    platform::NetworkPathMonitor* started = nullptr;
    platform::NetworkPathMonitor monitor(
        [&](const platform::NetworkPathMonitor::Path& path) {
            if (!once.claim()) {
                return;
            }
            started->cancel();
            // The cost of a path that is not there is not looked at.
            metered = path.satisfied && path.expensive;
            loop.quit();
        },
        platform::NetworkPathMonitor::Interface::wifi, root);
    started = &monitor;
    monitor.start();
    loop.exec();
    return metered;
}

} // namespace

QCoro::Task<bool> WiFiCost::isMetered(QString root) {
    auto probing = runtime::offMainThread([root] { return probe(root); });
    const bool metered = co_await probing;
    co_return metered;
}

} // namespace wyndlark
