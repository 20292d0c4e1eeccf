/*
 * Keeps this process's island activity and a table of peers' activities in step over a
 * notification center. The constructor installs the receiver, starts the periodic sweep and posts
 * a hello. Each local change goes through announce, which posts the whole activity as JSON.
 * Incoming notifications pass receive (same uid, known name), then received (size limit, sender
 * pid must match, one key per pid, table capped), and any change to the table fires the change
 * callback. Role, bubble slot and pill trailing are recomputed from m_mine and the table on every
 * call.
 */
#include "app/ui/island/IslandCoordinator.h"

#include "app/ui/island/IslandRanking.h"
#include "runtime/MainThread.h"
#include "wyndlark/BuildConfig.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>

namespace wyndlark::ui {

namespace {

// The bundle identifier without its last label: the same in every cooperating program.
QString notificationPrefix() {
    // The prefix is everything before the last dot, so "a.b.c" gives "a.b"; an identifier with no
    // dot is used whole.
    const QString identifier = QString::fromLatin1(build::kBundleIdentifier);
    const qsizetype dot = identifier.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? identifier : identifier.left(dot);
}

// Signal 0 sends nothing and only tests whether the pid exists; EPERM means it exists under
// another user, so it counts as running. errno is read only when kill fails.
bool signalZeroReaches(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

IslandCoordinator::IslandCoordinator(QString bundle, pid_t pid, IslandNotificationCenter* center,
                                     runtime::Clock& clock, uid_t uid)
    : m_center(center)
    , m_clock(clock)
    , m_uid(uid)
    , m_isRunning(&signalZeroReaches) {
    runtime::assertMainThread();
    m_mine.bundle = std::move(bundle);
    m_mine.pid = static_cast<std::int32_t>(pid);
    // Without a center, no receiver, sweep timer or hello is set up, so m_sweepTimer stays empty
    // and the destructor cancels nothing.
    if (m_center == nullptr) {
        return;
    }
    // The receiver captures this; the destructor clears it so no delivery reaches a destroyed
    // coordinator.
    m_center->setReceiver(
        [this](const IslandNotification& notification) { receive(notification); });
    scheduleSweep();
    // The hello carries this process's own key so that receive can ignore its own echo.
    m_center->post(helloName(), m_mine.key());
}

IslandCoordinator::~IslandCoordinator() {
    // Cancels a pending sweep whose callback would otherwise run on a destroyed object.
    if (m_sweepTimer) {
        m_clock.cancel(*m_sweepTimer);
    }
    if (m_center != nullptr) {
        m_center->setReceiver({});
    }
}

QString IslandCoordinator::activityName() {
    return notificationPrefix() + QStringLiteral(".notch-island.activity");
}

QString IslandCoordinator::helloName() {
    return notificationPrefix() + QStringLiteral(".notch-island.hello");
}

std::vector<IslandActivity> IslandCoordinator::otherValues() const {
    return {m_others.cbegin(), m_others.cend()};
}

IslandRole IslandCoordinator::role() const {
    return IslandRanking::role(m_mine, otherValues());
}

std::optional<int> IslandCoordinator::bubbleSlot() const {
    return IslandRanking::bubbleSlot(m_mine, otherValues());
}

// This process goes first and received never stores its key, so each key appears once; the front
// of the ranking is the leader, and its trailing counts as 0 when it gave none.
double IslandCoordinator::pillTrailing() const {
    std::vector<IslandActivity> all{m_mine};
    std::ranges::copy(m_others, std::back_inserter(all));
    const std::vector<IslandActivity> order = IslandRanking::ranked(all);
    if (order.empty()) {
        return 0.0;
    }
    return order.front().trailing.value_or(0.0);
}

bool IslandCoordinator::otherPresenting() const {
    return std::ranges::any_of(m_others, &IslandActivity::presenting);
}

void IslandCoordinator::update(bool alive, std::int64_t priority,
                               std::optional<runtime::WallTime> startedAt) {
    // A dead activity is reset to priority 0 and the distant past, so two dead states compare
    // equal whatever they held before. Alive with no startedAt keeps the previous start.
    IslandActivity next = m_mine;
    next.alive = alive;
    next.priority = alive ? priority : 0;
    if (!alive) {
        next.startedAt = IslandActivity::distantPast();
    } else if (startedAt) {
        next.startedAt = *startedAt;
    }
    // Nothing changed: no announcement and no change callback.
    if (next == m_mine) {
        return;
    }
    m_mine = std::move(next);
    announce();
    m_onChange();
}

// Presenting is announced to peers but does not fire the local change callback.
void IslandCoordinator::setPresenting(bool presenting) {
    if (presenting == m_mine.presenting) {
        return;
    }
    m_mine.presenting = presenting;
    announce();
}

void IslandCoordinator::setTrailing(double points) {
    const double whole = std::round(points);
    if (whole == m_mine.trailing.value_or(0.0)) {
        return;
    }
    m_mine.trailing = whole;
    announce();
}

// Keys are gathered first and removed afterwards so the iteration is not disturbed.
void IslandCoordinator::forget(pid_t pid) {
    QStringList gone;
    for (auto it = m_others.cbegin(); it != m_others.cend(); ++it) {
        if (it->pid == pid) {
            gone.append(it.key());
        }
    }
    removeKeys(gone);
}

void IslandCoordinator::applicationWillTerminate() {
    // Neither alive nor presenting, so each peer's received erases this process's entry at once.
    m_mine.alive = false;
    m_mine.presenting = false;
    m_mine.priority = 0;
    m_mine.startedAt = IslandActivity::distantPast();
    announce();
}

void IslandCoordinator::receive(const IslandNotification& notification) {
    // Another user's process has no say over this user's notch.
    if (notification.senderUid != m_uid) {
        return;
    }
    // An activity notification without an object is ignored.
    if (notification.name == activityName()) {
        if (notification.object) {
            received(*notification.object, notification.senderPid);
        }
    } else if (notification.name == helloName()) {
        // Another process's hello is answered with this activity so the newcomer learns of it; the
        // echo of our own hello carries our key and is skipped.
        if (notification.object != m_mine.key()) {
            announce();
        }
    }
}

void IslandCoordinator::received(const QString& text, pid_t senderPid) {
    const QByteArray bytes = text.toUtf8();
    // The limit applies to the UTF-8 bytes and is checked before any parsing.
    if (bytes.size() > kMaxTextBytes) {
        return;
    }
    auto decoded = IslandActivity::fromJson(bytes);
    // A process speaks only for itself: that also keeps out pid 0 and -1, which signal 0 would
    // take for a process group and keep alive for ever.
    if (!decoded || decoded->pid != senderPid) {
        return;
    }
    IslandActivity activity = std::move(*decoded);
    const QString key = activity.key();
    // An activity under this process's own key is never stored among the others.
    if (key == m_mine.key()) {
        return;
    }
    // A peer's trailing is held to 0 to 4096, so -5 becomes 0 and 10000 becomes 4096.
    if (activity.trailing) {
        activity.trailing = std::clamp(*activity.trailing, 0.0, kMaxTrailing);
    }
    // A process holds one place in the table, under the key it last used: however many bundles
    // it makes up, it cannot fill the table and keep a newcomer out of one peer's view only.
    bool changed = false;
    for (auto it = m_others.begin(); it != m_others.end();) {
        // If pid 42 was stored under key A and now announces key B, A is erased before B is
        // considered.
        if (it->pid == activity.pid && it.key() != key) {
            it = m_others.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    const auto stored = m_others.find(key);
    // An activity that is neither alive nor presenting is never stored; an existing entry is
    // dropped, freeing its place.
    if (!activity.alive && !activity.presenting) {
        if (stored != m_others.end()) {
            m_others.erase(stored);
            changed = true;
        }
    } else if (stored != m_others.end()) {
        if (*stored != activity) {
            *stored = std::move(activity);
            changed = true;
        }
    } else if (m_others.size() < kMaxPeers) {
        m_others.insert(key, std::move(activity));
        changed = true;
    }
    // One callback per notification, only when the table really changed.
    if (changed) {
        m_onChange();
    }
}

void IslandCoordinator::announce() {
    if (m_center == nullptr) {
        return;
    }
    const auto text = m_mine.toJson();
    // When the activity cannot be encoded, nothing is posted.
    if (!text) {
        return;
    }
    m_center->post(activityName(), QString::fromUtf8(*text));
}

void IslandCoordinator::scheduleSweep() {
    // The callback first clears the id of the spent timer so the destructor will not cancel it,
    // then sweeps and schedules the next round, giving a sweep every 3 seconds, possibly up to a
    // second late.
    m_sweepTimer = m_clock.schedule(kSweepPeriod, kSweepTolerance, [this] {
        m_sweepTimer.reset();
        sweep();
        scheduleSweep();
    });
}

void IslandCoordinator::sweep() {
    QStringList gone;
    for (auto it = m_others.cbegin(); it != m_others.cend(); ++it) {
        // Uses signal 0 unless a test has replaced the check.
        if (!m_isRunning(it->pid)) {
            gone.append(it.key());
        }
    }
    removeKeys(gone);
}

void IslandCoordinator::removeKeys(const QStringList& keys) {
    // No removals, no callback; otherwise one callback for the whole batch.
    if (keys.isEmpty()) {
        return;
    }
    for (const QString& key : keys) {
        m_others.remove(key);
    }
    m_onChange();
}

} // namespace wyndlark::ui
