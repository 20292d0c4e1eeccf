#pragma once

#include "app/shell/updates/PolicyFetching.h"
#include "app/shell/updates/StartIntentStoring.h"

#include <QCoroTask>

namespace wyndlark::testkit {

// A policy server that never answers in time.
class NoPolicy final : public PolicyFetching {
public:
    QCoro::Task<Result> fetch() override {
        Result none{std::unexpected(PolicyTimedOut{})};
        co_return none;
    }
};

// Start intents that are never kept.
class NoIntents final : public StartIntentStoring {
public:
    void save(const StartIntent&) override {}
    std::optional<StartIntent> peek() const override { return std::nullopt; }
    std::optional<StartIntent> take() override { return std::nullopt; }
};

} // namespace wyndlark::testkit
