#pragma once

#include "app/shell/updates/SoftwareUpdating.h"
#include "platform/PropertyListValue.h"
#include "platform/SoftwareUpdateController.h"
#include "platform/SoftwareUpdaterDelegate.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// The only code that talks to the update framework. It lets the framework run only when the
// bundle is configured for it, forces its schedule (automatic checks and downloads, a check every
// hour), and takes the moment of installation away from it: the block that installs a downloaded
// update is kept until the update coordinator calls installNow(). Main thread.
class AppUpdater final : public QObject,
                         public SoftwareUpdating,
                         public platform::SoftwareUpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)
    Q_PROPERTY(
        std::optional<QString> pendingVersion READ pendingVersion NOTIFY pendingVersionChanged)
    Q_PROPERTY(std::optional<QString> readyVersion READ readyVersion NOTIFY readyVersionChanged)

public:
    static constexpr runtime::Seconds kCheckInterval{3600};

    // `info` is the bundle's information dictionary; `start` false keeps the framework off.
    AppUpdater(platform::PropertyListValue::Dictionary info, QString bundlePath, bool start,
               QObject* parent = nullptr);
    ~AppUpdater() override;

    [[nodiscard]] bool isAvailable() const override { return m_isAvailable; }
    // The version of a scheduled update the framework's interface is about to offer as a
    // reminder; cleared when the user attends to it or the update session ends.
    [[nodiscard]] const std::optional<QString>& pendingVersion() const { return m_pendingVersion; }
    [[nodiscard]] std::optional<QString> readyVersion() const override { return m_readyVersion; }
    // An install that failed before this launch was reported before anyone listened: the first
    // handler hears of it at once.
    void setEvents(EventHandler handler) override;
    // Runs the kept install block again each time; false, logging nothing, when none is kept, and
    // false, saying why, when the installer did not start. An update the installer would refuse
    // here no longer waits: its block and its version go.
    bool installNow() override;
    void checkInBackground() override;
    // The framework's controller was made: it takes a check the user asks for.
    [[nodiscard]] bool holdsController() const { return m_controller != nullptr; }
    // A check the user asked for, with the framework's own interface.
    void checkForUpdates();

    // The framework's callbacks.
    bool willInstallUpdateOnQuit(const platform::UpdateItem& item,
                                 platform::ImmediateInstall installImmediately) override;
    void didFinishUpdateCycle(const std::optional<QString>& error) override;
    void updateWasNotInstalled(const platform::UpdateItem& item, const QString& reason) override;
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    void willHandleShowingUpdate(const platform::UpdateItem& item, bool userInitiated) override;
    void didReceiveUserAttention() override;
    void willFinishUpdateSession() override;

signals:
    void isAvailableChanged();
    void pendingVersionChanged();
    void readyVersionChanged();

private:
    void setPendingVersion(std::optional<QString> version);
    void emitEvent(const UpdaterEvent& event) const;

    bool m_isAvailable = false;
    std::optional<QString> m_pendingVersion;
    std::optional<QString> m_readyVersion;
    EventHandler m_events;
    std::optional<UpdaterEvent> m_unheard;
    platform::ImmediateInstall m_installBlock;
    std::unique_ptr<platform::SoftwareUpdateController> m_controller;
};

} // namespace wyndlark
