#pragma once

#include "app/keychain/HotspotSecretStore.h"
#include "support/Gate.h"

#include <QStringList>

namespace wyndlark::testkit {

// A hotspot password store whose answers the test sets and can hold back: reads wait for
// `reads`, saves and deletes for `writes`. Each answer is taken when its gate lets it go, so a
// test may change it while the call waits. Counts its calls. Main thread.
class FakeHotspotSecretStore final : public HotspotSecretStore {
public:
    Password loadAnswer = std::nullopt;
    Password peekAnswer = std::nullopt;
    // The change a save or a delete reports; a save gives the one set here as it is.
    Change writeAnswer = HotspotPasswordChange{};
    Gate reads;
    Gate writes;
    int loads = 0;
    int peeks = 0;
    int saves = 0;
    int removes = 0;
    // What the saves were given, in order.
    QStringList saved;

    [[nodiscard]] QCoro::Task<Password> load() override {
        ++loads;
        auto passing = reads.pass();
        co_await passing;
        Password answer = loadAnswer;
        co_return answer;
    }
    [[nodiscard]] QCoro::Task<Password> peek() override {
        ++peeks;
        auto passing = reads.pass();
        co_await passing;
        Password answer = peekAnswer;
        co_return answer;
    }
    [[nodiscard]] QCoro::Task<Change> save(QString password) override {
        ++saves;
        saved << password;
        auto passing = writes.pass();
        co_await passing;
        Change answer = writeAnswer;
        co_return answer;
    }
    [[nodiscard]] QCoro::Task<Change> remove() override {
        ++removes;
        auto passing = writes.pass();
        co_await passing;
        Change answer = writeAnswer;
        co_return answer;
    }
};

} // namespace wyndlark::testkit
