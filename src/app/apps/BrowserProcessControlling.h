#pragma once

#include "app/state/ProcessIdentity.h"
#include "platform/RunningApplication.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark {

// A failure to read a browser's arguments or to open it again; the detail is what the user and
// the log are told.
struct BrowserProcessError {
    QString detail;

    [[nodiscard]] QString description() const { return detail; }
    bool operator==(const BrowserProcessError&) const = default;
};

// One running instance of a browser.
struct BrowserInstance {
    qint32 pid = 0;
    // The workspace's application object for it; null when there is none.
    std::shared_ptr<const platform::RunningApplication> process;
    // The process's start, when it could be read: what proves later that the pid is still it.
    std::optional<ProcessIdentity> identity;
};

// How the browser relief sees and controls browser processes. Main thread.
class BrowserProcessControlling {
public:
    virtual ~BrowserProcessControlling() = default;

    [[nodiscard]] virtual std::vector<BrowserInstance>
    runningInstances(const QString& bundleId) = 0;
    // Whether the instance is still the same live process.
    [[nodiscard]] virtual bool isStillRunning(const BrowserInstance& instance) = 0;
    // Asks every instance to quit politely and waits up to `timeout`: true when all ended.
    [[nodiscard]] virtual QCoro::Task<bool> terminateAndWait(std::vector<BrowserInstance> instances,
                                                             runtime::Seconds timeout) = 0;
    // Opens the browser with `arguments`.
    [[nodiscard]] virtual QCoro::Task<std::expected<void, BrowserProcessError>>
    launch(QString bundleId, QStringList arguments) = 0;
    // Whether an instance runs within `timeout`; absent when `cancel` was cancelled meanwhile.
    [[nodiscard]] virtual QCoro::Task<std::optional<bool>>
    waitUntilRunning(QString bundleId, runtime::Seconds timeout,
                     runtime::CancellationToken cancel) = 0;
};

} // namespace wyndlark
