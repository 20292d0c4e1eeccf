#pragma once

#include "app/sleep/SleepGuarding.h"
#include "support/Gate.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

// Sleep and Low Power Mode kept in memory. Records every call with whether it came inside a
// recovery transaction, fails as scripted (a change outside a transaction fails as the real guards
// do), and holds every answer back while its gate is closed. `during` runs as each call begins,
// before its answer, so a test can close the gate or change the script at that moment.
class FakeSleepGuard final : public SleepGuarding {
public:
    struct Call {
        QString operation;
        std::optional<bool> value;
        bool insideTransaction = false;
        bool operator==(const Call&) const = default;
    };

    mutable bool sleepDisabled = false;
    mutable bool lowPowerOn = false;
    std::optional<SleepGuardFailure> sleepFailure;
    std::optional<SleepGuardFailure> lowPowerFailure;
    std::optional<SleepGuardFailure> readFailure;
    std::optional<SleepGuardFailure> leaseFailure;
    mutable Gate gate;
    std::function<void(const Call&)> during;

    mutable std::vector<Call> calls;
    // The lock of the latest change made inside a transaction, so that `during` can hand it to a
    // command that outlives the call.
    mutable std::optional<RecoveryLockHandle> lastHeld;

    Result<void> setSleepDisabled(bool disabled, RecoveryLock::Held held,
                                  runtime::CancellationToken) const override {
        lastHeld = held.handle();
        record({QStringLiteral("setSleepDisabled"), disabled, !held.handle().isReleased()});
        auto passing = gate.pass();
        co_await passing;
        co_return change(held, sleepFailure, sleepDisabled, disabled);
    }
    Result<bool> isSleepDisabled(runtime::CancellationToken) const override {
        record({QStringLiteral("isSleepDisabled"), std::nullopt, false});
        auto passing = gate.pass();
        co_await passing;
        co_return reading(sleepDisabled);
    }
    Result<void> setLowPowerMode(bool on, RecoveryLock::Held held,
                                 runtime::CancellationToken) const override {
        record({QStringLiteral("setLowPowerMode"), on, !held.handle().isReleased()});
        auto passing = gate.pass();
        co_await passing;
        co_return change(held, lowPowerFailure, lowPowerOn, on);
    }
    Result<bool> isLowPowerModeOn(runtime::CancellationToken) const override {
        record({QStringLiteral("isLowPowerModeOn"), std::nullopt, false});
        auto passing = gate.pass();
        co_await passing;
        co_return reading(lowPowerOn);
    }
    Result<void> holdLease(runtime::WallTime) const override {
        record({QStringLiteral("holdLease"), std::nullopt, false});
        auto passing = gate.pass();
        co_await passing;
        if (leaseFailure) {
            co_return std::unexpected(*leaseFailure);
        }
        co_return std::expected<void, SleepGuardFailure>{};
    }
    Result<void> revertOrphanedLease(RecoveryLock::Held held) const override {
        record({QStringLiteral("revertOrphanedLease"), std::nullopt, !held.handle().isReleased()});
        auto passing = gate.pass();
        co_await passing;
        co_return std::expected<void, SleepGuardFailure>{};
    }

private:
    void record(Call call) const {
        calls.push_back(call);
        if (during) {
            during(call);
        }
    }
    static std::expected<void, SleepGuardFailure>
    change(const RecoveryLock::Held& held, const std::optional<SleepGuardFailure>& failure,
           bool& setting, bool value) {
        if (held.handle().isReleased()) {
            return std::unexpected(
                SleepGuardError{QStringLiteral("pmset"), -1,
                                QStringLiteral("not run: the recovery lock was already released")});
        }
        if (failure) {
            return std::unexpected(*failure);
        }
        setting = value;
        return {};
    }
    std::expected<bool, SleepGuardFailure> reading(bool value) const {
        if (readFailure) {
            return std::unexpected(*readFailure);
        }
        return value;
    }
};

} // namespace wyndlark::testkit
