#pragma once

#include "app/process/CommandRunning.h"
#include "app/sleep/LoginItemServicing.h"

namespace wyndlark::testkit {

// A registration as a test sets it: counts the registrations and the openings of the Login
// Items settings, and fails a registration as scripted.
class FakeLoginItem final : public LoginItemServicing {
public:
    LoginItemStatus current = LoginItemStatus::Enabled{};
    std::optional<platform::ServiceManagementError> registerFailure;
    mutable int registrations = 0;
    mutable int settingsOpened = 0;

    [[nodiscard]] LoginItemStatus status() const override { return current; }
    [[nodiscard]] std::expected<void, platform::ServiceManagementError>
    registerService() const override {
        ++registrations;
        if (registerFailure) {
            return std::unexpected(*registerFailure);
        }
        return {};
    }
    [[nodiscard]] std::expected<void, platform::ServiceManagementError>
    unregister() const override {
        return {};
    }
    void openSystemSettingsLoginItems() const override { ++settingsOpened; }
};

// Answers the sudoers probe: status 0 while `ruleInstalled`, 1 otherwise. Counts the probes.
class FakeSudoersProbe final : public CommandRunning {
public:
    bool ruleInstalled = false;
    mutable int probes = 0;

    Result run(QString, QStringList, runtime::Seconds, StopPolicy,
               std::optional<RecoveryLockHandle>, runtime::CancellationToken) const override {
        ++probes;
        co_return ShellResult{ruleInstalled ? 0 : 1, {}, {}};
    }
};

} // namespace wyndlark::testkit
