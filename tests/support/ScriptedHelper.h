#pragma once

#include "app/sleep/HelperTransport.h"
#include "app/sleep/LoginItemServicing.h"
#include "support/Gate.h"

#include <QCoroTask>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

namespace wyndlark::testkit {

// A daemon that answers every change with `reply`, or not at all when it is absent, and records
// what it was asked. While `gate` is closed, the revert waits for it.
class ScriptedTransport final : public HelperTransport {
public:
    Result<std::int64_t> ping() const override { co_return 2; }
    Result<HelperReply> setSleepDisabled(bool disabled,
                                         std::optional<runtime::WallTime> deadline) const override {
        co_return answer(QStringLiteral("setSleepDisabled ") + flag(disabled, deadline));
    }
    Result<HelperReply> setLowPowerMode(bool on,
                                        std::optional<runtime::WallTime> deadline) const override {
        co_return answer(QStringLiteral("setLowPowerMode ") + flag(on, deadline));
    }
    Result<HelperReply> renewLease(runtime::WallTime) const override {
        co_return answer("renewLease");
    }
    Result<HelperReply> revertHeld() const override {
        auto passing = gate.pass();
        co_await passing;
        co_return answer("revertHeld");
    }

    std::optional<HelperReply> reply = HelperReply{};
    QString unreachableReason = QStringLiteral("no answer within 25 s");
    mutable QStringList calls;
    mutable Gate gate;

private:
    static QString flag(bool value, std::optional<runtime::WallTime> deadline) {
        return (value ? QStringLiteral("true") : QStringLiteral("false")) +
               (deadline ? QStringLiteral(" with a deadline") : QString());
    }
    std::expected<HelperReply, HelperUnreachableError> answer(const QString& call) const {
        calls << call;
        if (!reply) {
            return std::unexpected(HelperUnreachableError{unreachableReason});
        }
        return *reply;
    }
};

// The daemon's registration, as scripted; only its status and its removal are used. A removal
// that succeeds leaves `afterUnregister` as the status, when one is given.
class ScriptedRegistration final : public LoginItemServicing {
public:
    LoginItemStatus status() const override { return current; }
    std::expected<void, platform::ServiceManagementError> registerService() const override {
        ADD_FAILURE() << "the daemon is never registered here";
        return {};
    }
    void openSystemSettingsLoginItems() const override {
        ADD_FAILURE() << "the settings are never opened here";
    }
    std::expected<void, platform::ServiceManagementError> unregister() const override {
        ++unregisters;
        if (refusal) {
            return std::unexpected(*refusal);
        }
        if (afterUnregister) {
            current = *afterUnregister;
        }
        return {};
    }

    mutable LoginItemStatus current = LoginItemStatus::Enabled{};
    std::optional<LoginItemStatus> afterUnregister;
    std::optional<platform::ServiceManagementError> refusal;
    mutable int unregisters = 0;
};

} // namespace wyndlark::testkit
