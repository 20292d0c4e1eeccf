#pragma once

#include "platform/PropertyListValue.h"
#include "platform/SoftwareUpdaterDelegate.h"
#include "platform/UpdateFeed.h"
#include "runtime/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <expected>
#include <sys/types.h>

namespace wyndlark::platform {

// The update framework's standard updater controller on the simulated machine. It reads the
// machine's feed (UpdateFeed) instead of the address in the bundle, offers the build with the
// highest number above the running CFBundleVersion, stages and checks it (UpdateStaging), and
// hands its owner a block that installs it: the block starts the detached installer
// (<root>/usr/libexec/update-installer), which waits for the application to exit, swaps the
// bundle and relaunches it, and then asks the application to quit (ApplicationEvents). Before
// that it asks what the installer would refuse before copying (InstallTarget): the application
// never quits for such an install. Starting, it removes what killed installs left
// (UpdateLeftovers) and tells its owner when the installer's last record says that it relaunched
// this very process (its pid and start) without installing. An update refused for this
// application's place, in this run or by the last installer that ran, is not offered again until
// the feed offers another. Main thread.
class SoftwareUpdateController final : public QObject {
    Q_OBJECT

public:
    // The information-dictionary keys of the feed address and of the signing key.
    static constexpr const char* kFeedURLKey = "WLUpdateFeedURL";
    static constexpr const char* kPublicKeyKey = "WLUpdatePublicKey";
    static constexpr const char* kName = "UpdateKit";
    static constexpr const char* kInstallerPath = "/usr/libexec/update-installer";

    struct Options {
        QString bundle;
        PropertyListValue::Dictionary info;
        // The application the installer waits for.
        pid_t applicationPid = 0;
    };

    // Created without starting: nothing is checked before startUpdater().
    SoftwareUpdateController(Options options, SoftwareUpdaterDelegate& delegate,
                             runtime::Clock& clock = runtime::Clock::live());
    ~SoftwareUpdateController() override;

    [[nodiscard]] bool automaticallyChecksForUpdates() const { return m_automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool on);
    [[nodiscard]] bool automaticallyDownloadsUpdates() const { return m_automaticDownloads; }
    void setAutomaticallyDownloadsUpdates(bool on) { m_automaticDownloads = on; }
    [[nodiscard]] runtime::Seconds updateCheckInterval() const { return m_interval; }
    void setUpdateCheckInterval(runtime::Seconds interval);

    void startUpdater();
    // Started, and no check is under way.
    [[nodiscard]] bool canCheckForUpdates() const;
    void checkForUpdatesInBackground();
    // A check the user asked for.
    void checkForUpdates();

private:
    void check(bool userInitiated);
    void finishCycle(const std::optional<QString>& error);
    void schedule();
    [[nodiscard]] std::expected<void, InstallFailure> install(const QString& staged,
                                                              const UpdateItem& item);
    void sweepLeftovers() const;
    void readLastInstall();

    Options m_options;
    SoftwareUpdaterDelegate& m_delegate;
    runtime::Clock& m_clock;
    UpdateFeed m_feed;
    bool m_started = false;
    bool m_checking = false;
    bool m_automaticChecks = false;
    bool m_automaticDownloads = false;
    runtime::Seconds m_interval{86400};
    std::optional<runtime::TimerId> m_scheduled;
    // The version and build refused for this application's place.
    std::optional<std::pair<QString, QString>> m_refused;
};

} // namespace wyndlark::platform
