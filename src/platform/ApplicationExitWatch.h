#pragma once

#include "platform/RunningApplication.h"
#include "runtime/posix/UniqueFd.h"

#include <QObject>
#include <map>
#include <memory>

class QSocketNotifier;

namespace wyndlark::platform {

// Tells when running applications end, as the workspace's did-terminate notification does: each
// watched application is reported once through `terminated`, on the main thread, from the event
// loop (never from inside `watch`). The end is seen through a descriptor of the process, which
// cannot come to name a later process with the same pid. Main thread.
class ApplicationExitWatch final : public QObject {
    Q_OBJECT

public:
    explicit ApplicationExitWatch(QObject* parent = nullptr);
    ~ApplicationExitWatch() override;

    // Starts watching; an application that has already ended is reported at once.
    void watch(const RunningApplication& application);

signals:
    void terminated(const wyndlark::platform::RunningApplication& application);

private:
    struct Watched {
        RunningApplication application;
        UniqueFd process;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    void report(qint32 pid);

    std::map<qint32, Watched> m_watched;
};

} // namespace wyndlark::platform
