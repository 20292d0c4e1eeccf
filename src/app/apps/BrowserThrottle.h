#pragma once

#include "app/apps/BrowserProcessControlling.h"
#include "app/apps/BrowserStatus.h"
#include "app/apps/RelaunchOutcome.h"
#include "app/state/Config.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace wyndlark {

// Finds the running Chromium browsers that throttle background windows (started without both
// switches against it), and relaunches one on request: it quits politely and opens again with
// its profile arguments and the two switches. Main thread.
class BrowserThrottle final : public QObject {
    Q_OBJECT

public:
    // A process's command line as one text that tokenizes back into its arguments.
    using ArgumentReader =
        std::function<QCoro::Task<std::expected<QString, BrowserProcessError>>(qint32 pid)>;

    static constexpr runtime::Seconds kQuitTimeout{10};
    static constexpr runtime::Seconds kStartTimeout{5};

    // An empty `readArgs` reads the kernel's argument vector (ProcessCommandLine); an absent
    // `processes` is the workspace's.
    explicit BrowserThrottle(runtime::Clock& clock, ArgumentReader readArgs = {},
                             std::unique_ptr<BrowserProcessControlling> processes = {},
                             QObject* parent = nullptr);
    ~BrowserThrottle() override;

    // The result of the last completed scan.
    [[nodiscard]] const std::vector<BrowserStatus>& statuses() const { return m_statuses; }
    // The scanned browsers that throttle, in order.
    [[nodiscard]] std::vector<ThrottledBrowser> throttledBrowsers() const;

    // Reads every running Chromium browser's command line, one after another; a browser whose
    // command line cannot be read is logged and left out. Never fails.
    [[nodiscard]] QCoro::Task<std::vector<BrowserStatus>> scan(Config config);
    // Quits every instance of the browser and opens it again with the first instance's profile
    // arguments and the two switches. Nothing is quit unless those arguments were read and the
    // instance was still the same process afterwards. Never fails.
    [[nodiscard]] QCoro::Task<RelaunchOutcome>
    relaunchUnthrottled(QString bundleId, runtime::CancellationToken cancel = {});

private:
    runtime::Clock& m_clock;
    std::vector<BrowserStatus> m_statuses;
    ArgumentReader m_readArgs;
    std::unique_ptr<BrowserProcessControlling> m_processes;
};

} // namespace wyndlark
