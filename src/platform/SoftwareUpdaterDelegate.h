#pragma once

#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark::platform {

// An update the feed offers.
struct UpdateItem {
    QString displayVersion;
    QString build;
};

// Why an install did not start.
struct InstallFailure {
    // A text for people.
    QString reason;
    // The installer would refuse this application whatever it was given (its place, its
    // signature): the update will not install here, and the framework no longer offers it.
    bool refused = false;
};

// Installs a downloaded update now: starts the installer, which relaunches the application once the
// update is in place, and asks the application to quit. Fails when the installer would refuse the
// application or did not start; the application is then not asked to quit, and unless it was
// refused the block may run again.
using ImmediateInstall = std::function<std::expected<void, InstallFailure>()>;

// What the update framework tells its owner, always on the main thread: the updater delegate's
// and the standard interface delegate's callbacks in one interface.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;

    // An update was downloaded and checked and would install when the application quits;
    // `installImmediately` installs it now and relaunches. True takes over the moment of
    // installation.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item,
                                         ImmediateInstall installImmediately) = 0;
    // A check cycle ended; `error` says why it ended without an update, when it failed.
    virtual void didFinishUpdateCycle(const std::optional<QString>& error) = 0;
    // The update this application quit for was not installed, for `reason`, and the installer
    // relaunched this build: told once, as the framework starts.
    virtual void updateWasNotInstalled(const UpdateItem& item, const QString& reason) = 0;
    // Whether scheduled updates may be offered as an unobtrusive reminder.
    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    // The standard interface is about to show an update.
    virtual void willHandleShowingUpdate(const UpdateItem& item, bool userInitiated) = 0;
    // The user attended to the update shown.
    virtual void didReceiveUserAttention() = 0;
    // The update session is about to end.
    virtual void willFinishUpdateSession() = 0;
};

} // namespace wyndlark::platform
