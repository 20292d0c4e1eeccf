/*
 * Stands in for the phone message sender. With `hold` off, each send answers at once; with it on,
 * each waits in `held` until `releaseOne`.
 */
#pragma once

#include "app/alerts/PhoneMessageSending.h"
#include "runtime/Completion.h"

#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::testkit {

// Records every message; answers at once, or holds each answer until the test releases it.
class FakeMessageSender final : public PhoneMessageSending {
public:
    struct Call {
        QString text;
        QString handle;
    };

    QCoro::Task<Result> send(QString text, QString handle) override {
        calls.push_back({text, handle});
        if (!hold) {
            co_return answer();
        }
        // Queued at the back of `held`; the send stays suspended until `releaseOne` sets this
        // reply.
        runtime::Completion<Result> reply;
        held.push_back(reply);
        auto waiting = reply.wait();
        co_return co_await waiting;
    }

    // Answers the oldest held send first. If nothing is held, it fails the test and returns.
    void releaseOne() {
        ASSERT_FALSE(held.empty());
        const auto reply = held.front();
        held.pop_front();
        reply.set(answer());
    }

    bool hold = false;
    std::deque<PhoneAlertError> failures;
    std::vector<Call> calls;
    std::deque<runtime::Completion<Result>> held;

private:
    // Hands out the scripted failures one per answer, in order, then success. For held sends, this
    // runs at release time, not at send time.
    Result answer() {
        if (failures.empty()) {
            return {};
        }
        const PhoneAlertError failure = failures.front();
        failures.pop_front();
        return std::unexpected(failure);
    }
};

} // namespace wyndlark::testkit
