#pragma once

#include "app/ui/island/IslandActivity.h"
#include "app/ui/island/IslandNotificationCenter.h"
#include "app/ui/island/IslandRole.h"
#include "runtime/Clock.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace wyndlark::ui {

// Agrees with the other processes of the session on who leads the notch. Each peer announces its
// whole activity on every change; a newcomer says hello and every peer answers with its own.
// What arrives is taken only from processes of our user speaking for themselves, under one key
// each, and only as much as the notch can use, so that no process on the bus can evict, crowd
// out, outrank without bound or flood the others. Main thread only.
class IslandCoordinator {
public:
    using IsRunning = std::function<bool(pid_t)>;

    // Peers kept at most, one for each process; a new key beyond that is ignored until one goes.
    static constexpr int kMaxPeers = 32;
    // A peer's text longer than this is not an activity.
    static constexpr qsizetype kMaxTextBytes = 4096;
    // How far right of the notch a peer may say its island reaches, in points.
    static constexpr double kMaxTrailing = 4096.0;
    // How often peers that died without a word are forgotten, and how much later a sweep may
    // come to share another timer's wake-up.
    static constexpr runtime::Seconds kSweepPeriod{3.0};
    static constexpr runtime::Seconds kSweepTolerance{1.0};

    // Without a center the coordinator is purely local: it posts, hears and sweeps nothing.
    IslandCoordinator(QString bundle, pid_t pid, IslandNotificationCenter* center,
                      runtime::Clock& clock, uid_t uid);
    ~IslandCoordinator();
    IslandCoordinator(const IslandCoordinator&) = delete;
    IslandCoordinator& operator=(const IslandCoordinator&) = delete;

    [[nodiscard]] static QString activityName();
    [[nodiscard]] static QString helloName();

    [[nodiscard]] const IslandActivity& mine() const { return m_mine; }
    [[nodiscard]] const QHash<QString, IslandActivity>& others() const { return m_others; }
    [[nodiscard]] IslandRole role() const;
    [[nodiscard]] std::optional<int> bubbleSlot() const;
    // The leader's trailing width; 0 without one or when nobody is alive.
    [[nodiscard]] double pillTrailing() const;
    [[nodiscard]] bool otherPresenting() const;

    // Called when the ranking's outcome may have changed.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    void update(bool alive, std::int64_t priority, std::optional<runtime::WallTime> startedAt);
    void setPresenting(bool presenting);
    void setTrailing(double points);

    // Another application ended: its peers go at once rather than at the next sweep.
    void forget(pid_t pid);
    // This application is about to end: peers drop it at once.
    void applicationWillTerminate();

    // The liveness test of the sweep; by default signal 0 (EPERM counts as running).
    void setIsRunningForTesting(IsRunning isRunning) { m_isRunning = std::move(isRunning); }

private:
    void receive(const IslandNotification& notification);
    void received(const QString& text, pid_t senderPid);
    void announce();
    void scheduleSweep();
    void sweep();
    void removeKeys(const QStringList& keys);
    [[nodiscard]] std::vector<IslandActivity> otherValues() const;

    IslandActivity m_mine;
    QHash<QString, IslandActivity> m_others;
    std::function<void()> m_onChange = [] {};
    IslandNotificationCenter* m_center;
    runtime::Clock& m_clock;
    uid_t m_uid;
    IsRunning m_isRunning;
    std::optional<runtime::TimerId> m_sweepTimer;
};

} // namespace wyndlark::ui
