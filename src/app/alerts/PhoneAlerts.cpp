/*
 * Implements the alert pipeline. raise checks the configuration, the lid and the throttle, then
 * appends an entry with a fresh id to the capped queue and starts a flush. flush is guarded by
 * m_flushing so that only one runs; it sends the front entry, removes it by id afterwards and
 * records the outcome. Queue and status change only through setQueue and setStatus, which emit
 * their signals only on a real change. Each coroutine checks a QPointer after resuming, because
 * the object may have been destroyed during the send.
 */
#include "app/alerts/PhoneAlerts.h"

#include "app/alerts/MessagesScript.h"
#include "runtime/Log.h"
#include "runtime/Spawn.h"

#include <QPointer>
#include <QSysInfo>
#include <QTimeZone>

namespace wyndlark {

namespace {

QString errorText(const PhoneAlertError& error) {
    return error.description();
}

} // namespace

PhoneAlerts::PhoneAlerts(std::function<Config()> config, PhoneMessageSending& sender,
                         std::function<bool()> isOnline, std::function<bool()> lidClosed,
                         runtime::Clock& clock, std::function<QString()> macName,
                         PhoneAlertText::Localize localize)
    : m_config(std::move(config))
    , m_sender(sender)
    , m_isOnline(std::move(isOnline))
    , m_lidClosed(std::move(lidClosed))
    , m_clock(clock)
    , m_macName(std::move(macName))
    , m_localize(std::move(localize)) {}

QString PhoneAlerts::defaultMacName() {
    const QString name = QSysInfo::machineHostName();
    // An empty host name falls back to "Mac".
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

QString PhoneAlerts::defaultLocalize(const QString& english) {
    // English is the only language shipped: the key is its own text.
    return english;
}

QString PhoneAlerts::maskedHandle(const QString& handle) {
    if (const qsizetype at = handle.indexOf(u'@'); at >= 0) {
        return handle.left(1) + QStringLiteral("***") + handle.mid(at);
    }
    // A handle shorter than two characters is shown whole after the stars.
    return QStringLiteral("***") + handle.right(2);
}

std::vector<PhoneAlert> PhoneAlerts::queue() const {
    std::vector<PhoneAlert> alerts;
    alerts.reserve(m_queue.size());
    for (const Queued& queued : m_queue) {
        alerts.push_back(queued.alert);
    }
    return alerts;
}

void PhoneAlerts::setStatus(std::optional<PhoneAlertStatus> status) {
    if (status != m_status) {
        m_status = std::move(status);
        emit statusChanged();
    }
}

void PhoneAlerts::setQueue(std::vector<Queued> queue) {
    // Entries are compared by alert only, so a change of ids alone emits nothing, though the new
    // ids are still stored.
    const bool changed =
        queue.size() != m_queue.size() ||
        !std::equal(queue.begin(), queue.end(), m_queue.begin(),
                    [](const Queued& a, const Queued& b) { return a.alert == b.alert; });
    m_queue = std::move(queue);
    if (changed) {
        emit queueChanged();
    }
}

void PhoneAlerts::raise(PhoneAlertKind kind, std::optional<int> percent,
                        std::optional<runtime::WallTime> at) {
    const Config config = m_config();
    // The handle is only validated here; flush reads the configuration again when it sends.
    if (!config.phoneAlertsEnabled || !MessagesScript::normalizedHandle(config.phoneAlertHandle)) {
        return;
    }
    // An open lid returns before the throttle, so a skipped alert does not count against its kind.
    if (!m_lidClosed()) {
        Log::info(QStringLiteral("phone alert ") + toString(kind) +
                  QStringLiteral(" skipped: the lid is open"));
        return;
    }
    const runtime::WallTime now = m_clock.now();
    // Admission records the time now, so the kind stays quiet for the interval even if the send
    // later fails.
    if (!m_throttle.admit(kind, now)) {
        Log::info(QStringLiteral("phone alert ") + toString(kind) +
                  QStringLiteral(" skipped: one was sent in the last 15 min"));
        return;
    }
    std::vector<Queued> queue = m_queue;
    queue.push_back(Queued{m_nextId++, PhoneAlert{kind, at.value_or(now), percent}});
    // Example: with 21 entries the oldest one is erased, keeping the 20 newest.
    if (queue.size() > kMaxQueued) {
        queue.erase(queue.begin(), queue.end() - static_cast<std::ptrdiff_t>(kMaxQueued));
    }
    setQueue(std::move(queue));
    // If a flush is already running, the new one returns at once and the running loop picks up the
    // added entry, because it rereads the queue on every pass.
    startFlush();
}

void PhoneAlerts::networkReturned() {
    startFlush();
}

void PhoneAlerts::startFlush() {
    // A task that runs after the object is destroyed does nothing.
    runtime::spawn([self = QPointer<PhoneAlerts>(this)]() -> QCoro::Task<void> {
        if (self) {
            auto flushing = self->flush();
            co_await flushing;
        }
    });
}

QString PhoneAlerts::message(const PhoneAlert& alert, bool withEventTime) const {
    QString body = PhoneAlertText::body(alert, m_localize);
    if (withEventTime) {
        body = PhoneAlertText::format(
            m_localize(QStringLiteral("%@ (event at %@)")),
            {body, PhoneAlertText::clockText(alert.eventTime, QTimeZone::systemTimeZone())});
    }
    // The sender name and the body fill the two placeholders, e.g. "Wyndlark · Mac: The backup
    // hotspot dropped.".
    return PhoneAlertText::format(m_localize(QStringLiteral("Wyndlark · %@: %@")),
                                  {m_macName(), body});
}

QCoro::Task<void> PhoneAlerts::flush() {
    // Only one flush loop runs at a time; later callers return at once.
    if (m_flushing) {
        co_return;
    }
    m_flushing = true;
    const QPointer<PhoneAlerts> self(this);
    while (true) {
        if (m_queue.empty()) {
            break;
        }
        // The front entry is copied because the queue may change while the send is awaited.
        const Queued next = m_queue.front();
        const Config config = m_config();
        const std::optional<QString> handle =
            config.phoneAlertsEnabled ? MessagesScript::normalizedHandle(config.phoneAlertHandle)
                                      : std::nullopt;
        // With alerts off or an unusable handle, everything waiting is dropped.
        if (!handle) {
            setQueue({});
            break;
        }
        const QString kind = toString(next.alert.kind);
        if (!m_isOnline()) {
            Log::info(QStringLiteral("phone alert ") + kind +
                      QStringLiteral(" waits for the network"));
            // The entry stays at the front for the next flush, e.g. the one that networkReturned
            // starts.
            break;
        }
        const runtime::WallTime now = m_clock.now();
        // Example: an event 90 s old gets its time appended; a test alert never does.
        const bool late = next.alert.kind != PhoneAlertKind::test &&
                          now - next.alert.eventTime >= kEventTimeAfter;
        auto sending = m_sender.send(message(next.alert, late), *handle);
        const PhoneMessageSending::Result sent = co_await sending;
        // If the object was destroyed during the send, return at once without touching any member,
        // m_flushing included.
        if (!self) {
            co_return;
        }
        std::vector<Queued> rest = m_queue;
        // The entry is removed whether the send succeeded or failed, so a failed alert is not
        // retried.
        std::erase_if(rest, [&](const Queued& queued) { return queued.id == next.id; });
        setQueue(std::move(rest));
        if (sent) {
            setStatus(std::nullopt);
            Log::info(QStringLiteral("phone alert sent: ") + kind + QStringLiteral(" to ") +
                      maskedHandle(*handle));
        } else {
            setStatus(PhoneAlertStatus::Failed{sent.error()});
            Log::error(QStringLiteral("phone alert ") + kind + QStringLiteral(" not sent: ") +
                       errorText(sent.error()));
        }
    }
    // Reached only through a break; the loop ends when the queue is empty, the alerts are off or
    // the Mac is offline.
    m_flushing = false;
}

QCoro::Task<void> PhoneAlerts::sendTest(QString handle) {
    const std::optional<QString> normalized = MessagesScript::normalizedHandle(handle);
    if (!normalized) {
        // An unusable handle fails at once, without calling the sender.
        setStatus(PhoneAlertStatus::Failed{PhoneAlertError::InvalidHandle{}});
        co_return;
    }
    setStatus(PhoneAlertStatus::Sending{});
    const PhoneAlert alert{PhoneAlertKind::test, m_clock.now(), std::nullopt};
    const QPointer<PhoneAlerts> self(this);
    // The test message never carries the event time.
    auto sending = m_sender.send(message(alert, false), *normalized);
    const PhoneMessageSending::Result sent = co_await sending;
    if (!self) {
        co_return;
    }
    if (sent) {
        setStatus(PhoneAlertStatus::Sent{});
        Log::info(QStringLiteral("phone alert sent: test to ") + maskedHandle(*normalized));
    } else {
        setStatus(PhoneAlertStatus::Failed{sent.error()});
        Log::error(QStringLiteral("phone alert test not sent: ") + errorText(sent.error()));
    }
}

} // namespace wyndlark
