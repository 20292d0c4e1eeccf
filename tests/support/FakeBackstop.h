#pragma once

#include "app/backstop/BackstopScheduling.h"
#include "support/Gate.h"

#include <optional>

namespace wyndlark::testkit {

// Counts the arms of the backstop agent, fails them as scripted, and holds the answer back while
// its gate is closed.
class FakeBackstop final : public BackstopScheduling {
public:
    int arms = 0;
    std::optional<BackstopError> failure;
    Gate gate;

    QCoro::Task<std::expected<void, BackstopError>> arm() override {
        ++arms;
        auto passing = gate.pass();
        co_await passing;
        if (failure) {
            co_return std::unexpected(*failure);
        }
        co_return std::expected<void, BackstopError>{};
    }
};

} // namespace wyndlark::testkit
