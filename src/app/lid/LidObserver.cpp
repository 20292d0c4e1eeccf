/*
 * Debounces the clamshell state. Each message from the notifications source calls handleInterest,
 * which re-reads the state and arms one timer for each new pending state. When the timer fires it
 * posts settle to the main thread, and settle delivers the change only if a fresh read still
 * agrees. m_pending, m_debounceTimer and m_settledWaiter together make up the change in flight,
 * and stop() clears all three.
 */
#include "app/lid/LidObserver.h"

#include "app/lid/RootDomainNotifications.h"
#include "platform/PowerRootDomain.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Text.h"

#include <QPointer>

namespace wyndlark {

LidObserver::LidObserver(runtime::Clock& clock, runtime::Seconds debounce, Read read,
                         std::unique_ptr<ClamshellNotifications> notifications, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_debounce(debounce)
    , m_read(std::move(read))
    , m_notifications(notifications ? std::move(notifications)
                                    : std::make_unique<RootDomainNotifications>()) {}

LidObserver::~LidObserver() {
    // Ends the notifications and cancels the timer before the members go, so no callback reaches a
    // destroyed observer through the raw `this`.
    stop();
}

std::optional<bool> LidObserver::readClamshellState() {
    const auto domain = platform::PowerRootDomain::lookup();
    if (!domain) {
        return std::nullopt;
    }
    const QJsonValue state =
        domain->property(QString::fromLatin1(platform::PowerRootDomain::kClamshellKey));
    if (state.isBool()) {
        return state.toBool();
    }
    if (state.isDouble()) {
        return state.toDouble() != 0;
    }
    return std::nullopt;
}

void LidObserver::start() {
    if (m_started) {
        return;
    }
    // Unreadable at start counts as open.
    m_lastDelivered = m_read().value_or(false);
    // The callback captures `this` directly; the destructor's stop() ends the notifications before
    // the observer is gone.
    const auto started = m_notifications->start([this] { handleInterest(); });
    if (!started) {
        Log::error(QStringLiteral("lid observer: ") + started.error().description());
        // Undoes whatever part had started; m_started stays false, so a later start() tries again.
        stop();
        return;
    }
    m_started = true;
    Log::info(m_lastDelivered ? QStringLiteral("lid observer started (lid closed)")
                              : QStringLiteral("lid observer started (lid open)"));
}

void LidObserver::stop() {
    cancelTimer();
    m_pending.reset();
    m_settledWaiter = nullptr;
    m_notifications->stop();
    m_started = false;
}

bool LidObserver::isClosed() const {
    return m_read().value_or(m_lastDelivered);
}

void LidObserver::whenSettled(std::function<void(bool)> handler) {
    // A null handler is allowed. With nothing pending, the handler is answered at once and not
    // kept.
    if (!m_pending) {
        if (handler) {
            handler(false);
        }
        return;
    }
    m_settledWaiter = std::move(handler);
}

void LidObserver::handleInterest() {
    const std::optional<bool> state = m_read();
    // An unreadable state is ignored outright: a pending change and its timer keep running.
    if (!state) {
        return;
    }
    if (*state == m_lastDelivered) {
        if (!m_pending) {
            return;
        }
        // The change undid itself before it settled: nothing to deliver, nothing to log.
        m_pending.reset();
        cancelTimer();
        tellWaiter(false);
        return;
    }
    if (m_pending == state) {
        // The interval counts from the message that first brought this state.
        return;
    }
    m_pending = state;
    cancelTimer();
    const QPointer<LidObserver> self(this);
    m_debounceTimer = m_clock.schedule(m_debounce, [self] {
        // A replaced or cancelled timer never fires, so the one armed is this one.
        if (!self || !self->m_debounceTimer) {
            return;
        }
        // Settled by a task of its own, which finds the observer gone or the change
        // superseded by then and does nothing.
        runtime::postToMainThread([self, fired = *self->m_debounceTimer] {
            if (self) {
                self->settle(fired);
            }
        });
    });
}

void LidObserver::settle(runtime::TimerId timer) {
    // A post queued before its timer was replaced or cancelled finds another id, or none, and
    // stops here.
    if (m_debounceTimer != timer) {
        return;
    }
    m_debounceTimer.reset();
    if (!m_pending) {
        return;
    }
    const bool taken = *m_pending;
    m_pending.reset();
    const std::optional<bool> now = m_read();
    // For example, pending closed while open was delivered last: a fresh read of open, or no read
    // at all, makes it a flap.
    if (!now || *now != taken || *now == m_lastDelivered) {
        Log::info(QStringLiteral("lid observer: change flapped within ") +
                  text::truncated(m_debounce.count()) + QStringLiteral(" s, ignored"));
        tellWaiter(false);
        return;
    }
    m_lastDelivered = *now;
    Log::info(*now ? QStringLiteral("lid closed") : QStringLiteral("lid open"));
    if (m_onChange) {
        // The change handler runs before the waiter is told, so the waiter sees what the handler
        // did.
        m_onChange(*now);
    }
    tellWaiter(true);
}

void LidObserver::cancelTimer() {
    if (m_debounceTimer) {
        m_clock.cancel(*m_debounceTimer);
        m_debounceTimer.reset();
    }
}

void LidObserver::tellWaiter(bool delivered) {
    // Clears the waiter before calling it, so a waiter that registers a new one through
    // whenSettled keeps it.
    auto waiter = std::exchange(m_settledWaiter, nullptr);
    if (waiter) {
        waiter(delivered);
    }
}

} // namespace wyndlark
