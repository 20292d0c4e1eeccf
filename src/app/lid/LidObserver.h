#pragma once

#include "app/lid/ClamshellNotifications.h"
#include "runtime/Clock.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// Tells whether the lid is closed. It re-reads the clamshell state at every message of the power
// root domain and delivers a change only once the new state has held for the debounce interval,
// counted from the message that first brought it, and a fresh read at its end still shows it. A
// change that undoes itself before then is dropped silently; one that a fresh read does not
// confirm is logged as a flap. Main thread.
class LidObserver final : public QObject {
    Q_OBJECT

public:
    // Reads the clamshell state now: true closed, false open, absent when it cannot be read.
    using Read = std::function<std::optional<bool>()>;

    // Builds nothing of the system; `start()` does.
    LidObserver(runtime::Clock& clock, runtime::Seconds debounce, Read read = &readClamshellState,
                std::unique_ptr<ClamshellNotifications> notifications = nullptr,
                QObject* parent = nullptr);
    ~LidObserver() override;

    // Called with every delivered change: true closed, false open.
    void setOnChange(std::function<void(bool closed)> handler) { m_onChange = std::move(handler); }

    // Starts listening (a second call does nothing); failures are logged.
    void start();
    // Stops listening and forgets a change in flight, without telling its waiter.
    void stop();
    [[nodiscard]] bool isStarted() const { return m_started; }

    // A fresh read, or the state delivered last when the read gives none.
    [[nodiscard]] bool isClosed() const;

    // Tells `handler` when the change in flight has settled: true when a change was delivered,
    // false when none was. With nothing in flight it is told false at once. A later waiter
    // replaces an earlier one, which is never told.
    void whenSettled(std::function<void(bool delivered)> handler);

    // The power root domain's "AppleClamshellState": a Boolean as it is, a number as non-zero,
    // anything else (or nothing) absent.
    [[nodiscard]] static std::optional<bool> readClamshellState();

private:
    void handleInterest();
    void settle(runtime::TimerId timer);
    void cancelTimer();
    void tellWaiter(bool delivered);

    runtime::Clock& m_clock;
    runtime::Seconds m_debounce;
    Read m_read;
    std::unique_ptr<ClamshellNotifications> m_notifications;
    std::function<void(bool)> m_onChange;
    bool m_started = false;
    bool m_lastDelivered = false;
    std::optional<bool> m_pending;
    std::optional<runtime::TimerId> m_debounceTimer;
    std::function<void(bool)> m_settledWaiter;
};

} // namespace wyndlark
