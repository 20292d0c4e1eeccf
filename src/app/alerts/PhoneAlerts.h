#pragma once

#include "app/alerts/PhoneAlert.h"
#include "app/alerts/PhoneAlertStatus.h"
#include "app/alerts/PhoneAlertText.h"
#include "app/alerts/PhoneAlertThrottle.h"
#include "app/alerts/PhoneAlerting.h"
#include "app/alerts/PhoneMessageSending.h"
#include "app/state/Config.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark {

// Tells the user on the phone, as an iMessage, when something needs attention while the lid is
// closed: admits each event through its gates (alerts on with a usable address, lid closed, at
// most one per kind every 15 minutes), keeps at most 20 waiting, and sends them one at a time
// while the Mac is online. Also sends the settings window's test message. Main thread.
class PhoneAlerts final : public QObject, public PhoneAlerting {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxQueued = 20;
    // From this age on, a message says when its event happened.
    static constexpr runtime::Seconds kEventTimeAfter{60};

    PhoneAlerts(std::function<Config()> config, PhoneMessageSending& sender,
                std::function<bool()> isOnline, std::function<bool()> lidClosed,
                runtime::Clock& clock = runtime::Clock::live(),
                std::function<QString()> macName = defaultMacName,
                PhoneAlertText::Localize localize = defaultLocalize);

    void raise(PhoneAlertKind kind, std::optional<int> percent = std::nullopt,
               std::optional<runtime::WallTime> at = std::nullopt) override;
    [[nodiscard]] bool hasQueued() const override { return !m_queue.empty(); }
    // Starts a task that sends what waits.
    void networkReturned() override;
    // Sends the test message to `handle` at once: no switch, lid, throttle or queue.
    [[nodiscard]] QCoro::Task<void> sendTest(QString handle);

    // The outcome of the last send; absent until one and after a queued alert went out.
    [[nodiscard]] const std::optional<PhoneAlertStatus>& status() const { return m_status; }
    // Forgets the outcome of the last send, as when the user switches alerts off.
    void clearStatus() { setStatus(std::nullopt); }
    // Admitted alerts not yet attempted, oldest first.
    [[nodiscard]] std::vector<PhoneAlert> queue() const;

    // "a***@example.com" for an address, "***23" for a number.
    [[nodiscard]] static QString maskedHandle(const QString& handle);
    [[nodiscard]] static QString defaultMacName();
    [[nodiscard]] static QString defaultLocalize(const QString& english);

signals:
    void statusChanged();
    void queueChanged();

private:
    struct Queued {
        // Names this entry while it is sent: the cap may drop it meanwhile, and then nothing
        // else must be removed in its place.
        std::uint64_t id = 0;
        PhoneAlert alert;
    };

    // The single flusher: sends until the queue is empty, alerts are off or the Mac is offline.
    QCoro::Task<void> flush();
    void startFlush();
    void setStatus(std::optional<PhoneAlertStatus> status);
    void setQueue(std::vector<Queued> queue);
    [[nodiscard]] QString message(const PhoneAlert& alert, bool withEventTime) const;

    std::optional<PhoneAlertStatus> m_status;
    std::vector<Queued> m_queue;
    std::function<Config()> m_config;
    PhoneMessageSending& m_sender;
    std::function<bool()> m_isOnline;
    std::function<bool()> m_lidClosed;
    runtime::Clock& m_clock;
    std::function<QString()> m_macName;
    PhoneAlertText::Localize m_localize;
    PhoneAlertThrottle m_throttle;
    bool m_flushing = false;
    std::uint64_t m_nextId = 1;
};

} // namespace wyndlark
