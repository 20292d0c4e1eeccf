/*
 * Builds an UpdateCoordinator over a fake updater, a fetcher that answers at once with one fixed
 * policy, an intent store that holds nothing, a manual clock and the application events. It then
 * drives the coordinator to the requested screen with the same calls the application makes. The
 * constructor's last check fails the test if the coordinator ended on another screen. The clock,
 * updater and events are declared before the coordinator in the header, so they already exist when
 * it is made and outlive it.
 */
#include "support/ui/StagedUpdates.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace wyndlark::testkit {

namespace {

// Every request is answered at once with the same body.
class AnsweringFetcher final : public PolicyFetching {
public:
    explicit AnsweringFetcher(QByteArray body)
        : m_body(std::move(body)) {}
    // The coroutine completes without suspending, so the fetch it serves finishes within the same
    // turn of the event loop that started it.
    QCoro::Task<Result> fetch() override {
        Result result{m_body};
        co_return result;
    }

private:
    QByteArray m_body;
};

class NoIntents final : public StartIntentStoring {
public:
    // Saved intents are dropped, so peek and take never find one.
    void save(const StartIntent&) override {}
    std::optional<StartIntent> peek() const override { return std::nullopt; }
    std::optional<StartIntent> take() override { return std::nullopt; }
};

} // namespace

StagedUpdates::StagedUpdates(UpdateRules::Screen screen) {
    using Screen = UpdateRules::Screen;
    // Build 100 is installed; the policy asks for 500.
    m_coordinator = std::make_unique<UpdateCoordinator>(
        m_updater, std::make_unique<AnsweringFetcher>(R"({"app":"wyndlark","mac":{"build":500}})"),
        std::make_unique<NoIntents>(), QStringLiteral("100"), m_clock, m_events);
    switch (screen) {
    case Screen::normal:
        break;
    case Screen::afterSession:
        // The session is reported running before the download starts, which leaves the update
        // waiting for the session's end.
        m_coordinator->sessionChanged(true);
        m_updater.download(QStringLiteral("2.0"));
        break;
    case Screen::updating:
        m_updater.download(QStringLiteral("2.0"));
        break;
    case Screen::outdated:
        // With no update available, a policy requiring build 500 over installed build 100 can only
        // end on the outdated screen.
        m_updater.available = false;
        m_coordinator->refresh();
        // refresh works asynchronously, so the event loop is pumped until the policy has arrived.
        EXPECT_TRUE(pumpUntil([this] { return m_coordinator->policy().has_value(); }));
        break;
    }
    EXPECT_EQ(m_coordinator->screen(), screen);
}

StagedUpdates::~StagedUpdates() = default;

} // namespace wyndlark::testkit
