/*
 * Stands in for the system notification centre over a per-root state store: each call first logs a
 * JSON line into one log, then does its slow part on a detached, counted worker thread that reads
 * or updates NotificationCenterState and calls the completion there. The delegate pointer lives in
 * a Shared block that the workers hold by shared pointer, so the block outlives the centre. The
 * destructor nulls the delegate, and a presentation posted after that finds no delegate and skips.
 * A presentation runs on the main thread as a spawned coroutine that logs the delegate's answer.
 */
#include "platform/UserNotificationCenter.h"

#include "platform/NotificationCenterState.h"
#include "platform/PlatformRoot.h"
#include "runtime/MainThread.h"
#include "runtime/Spawn.h"

#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <mutex>
#include <thread>

namespace wyndlark::platform {

namespace {

// Every event this file logs goes under this one log name, which log() reads back in append order.
const QString kLogName = QString::fromLatin1(NotificationCenterState::kLog);

// The framework answers on a queue of its own: a counted worker thread per call.
void onWorker(std::function<void()> work) {
    // Counted before the thread exists and uncounted only after the work returns, so the count
    // never drops while a completion may still run.
    runtime::WorkerCount::started();
    std::thread([work = std::move(work)] {
        work();
        runtime::WorkerCount::finished();
    }).detach();
}

// Only these raw statuses count as allowing: a refusal stores 1, which does not allow, and a grant
// stores 2, which does.
bool allowsNotifications(std::int64_t status) {
    return status == 2 || status == 3 || status == 4;
}

} // namespace

// What the workers and the main-thread presentation share with the centre, which may go first.
struct UserNotificationCenter::Shared {
    // Guards delegate, which setDelegate writes and the main-thread presentation reads.
    std::mutex mutex;
    UserNotificationCenterDelegate* delegate = nullptr;
};

// An empty root is resolved once, here, so the centre keeps the root it was built with for every
// later call.
UserNotificationCenter::UserNotificationCenter(QString root)
    : m_root(root.isEmpty() ? platform::root() : std::move(root))
    , m_shared(std::make_shared<Shared>()) {}

// Clearing the delegate under the lock makes any presentation still queued on the main thread find
// null and skip, since Shared outlives this object through the workers' copies.
UserNotificationCenter::~UserNotificationCenter() {
    setDelegate(nullptr);
}

UserNotificationCenter& UserNotificationCenter::current() {
    static auto* center = new UserNotificationCenter();
    return *center;
}

void UserNotificationCenter::requestAuthorization(const NotificationOptions& options,
                                                  AuthorizationHandler completion) const {
    // Logged on the caller's thread before the worker starts, so the log keeps the order of the
    // calls even though the answers come later.
    NotificationCenterState::store(m_root).appendLine(
        kLogName, QJsonObject{{QStringLiteral("event"), QStringLiteral("requestAuthorization")},
                              {QStringLiteral("options"), QJsonArray::fromStringList(options)}});
    onWorker([root = m_root, completion = std::move(completion)] {
        // The user has not answered yet.
        for (auto state = NotificationCenterState::read(root); state && state->held;
             state = NotificationCenterState::read(root)) {
            // Polled every 10 ms; a state that cannot be read ends the wait just as a released one
            // does, and the steps below then decide the answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        bool granted = false;
        std::optional<QString> error;
        const bool stored =
            NotificationCenterState::update(root, [&](NotificationCenterState& state) {
                // An error answer leaves the status untouched and granted false.
                if (state.answer == NotificationCenterState::Answer::error) {
                    error = state.answerError;
                    return;
                }
                // Only a status of 0 takes the user's answer: a grant stores 2 and anything else
                // stores 1. Once a status is set, later answers are ignored and the stored status
                // alone decides; for example, status 1 stays refused.
                if (state.status == 0) {
                    state.status = state.answer == NotificationCenterState::Answer::grant ? 2 : 1;
                }
                granted = allowsNotifications(state.status);
            });
        // An error from the answer wins; otherwise a failed store is explained by a fresh read,
        // which gives the read's own error when the state cannot be read.
        if (!stored && !error) {
            const auto state = NotificationCenterState::read(root);
            error = state ? QStringLiteral("the answer could not be stored") : state.error();
        }
        completion(granted, error);
    });
}

void UserNotificationCenter::getNotificationSettings(SettingsHandler completion) const {
    onWorker([root = m_root, completion = std::move(completion)] {
        // Not determined is all that can be said of a state that cannot be read.
        const auto state = NotificationCenterState::read(root);
        completion(state ? state->status : 0);
    });
}

void UserNotificationCenter::add(const NotificationRequest& request, AddHandler completion) const {
    // The line carries the notification's identifier, title and body; sound is added only for the
    // default sound, so a line without it means no sound.
    QJsonObject line{{QStringLiteral("event"), QStringLiteral("add")},
                     {QStringLiteral("identifier"), request.identifier},
                     {QStringLiteral("title"), request.content.title},
                     {QStringLiteral("body"), request.content.body}};
    if (request.content.defaultSound) {
        line.insert(QStringLiteral("sound"), QStringLiteral("default"));
    }
    NotificationCenterState::store(m_root).appendLine(kLogName, line);
    onWorker([root = m_root, shared = m_shared, request, completion = std::move(completion)] {
        const auto state = NotificationCenterState::read(root);
        // Either the machine's stored add failure or a read error fails the add, and the
        // completion hears this before any presentation is posted.
        const std::optional<QString> failure = state ? state->addFailure : state.error();
        completion(failure);
        if (failure) {
            return;
        }
        // Presentation is attempted only after a successful add, and moves to the main thread
        // because the delegate is asked there.
        runtime::postToMainThread([root, shared, request] {
            UserNotificationCenterDelegate* delegate = nullptr;
            {
                std::lock_guard lock(shared->mutex);
                // Read under the lock and then used without it: the delegate set when this task
                // runs is the one asked, and if there is none, nothing is presented or logged.
                delegate = shared->delegate;
            }
            if (delegate == nullptr) {
                return;
            }
            runtime::spawn([root, delegate, request]() -> QCoro::Task<void> {
                auto asking = delegate->willPresent(request);
                const NotificationOptions options = co_await asking;
                // Logged only after the delegate answers, so a present line follows its add line
                // and carries the options the delegate chose.
                NotificationCenterState::store(root).appendLine(
                    kLogName,
                    QJsonObject{{QStringLiteral("event"), QStringLiteral("present")},
                                {QStringLiteral("identifier"), request.identifier},
                                {QStringLiteral("options"), QJsonArray::fromStringList(options)}});
            });
        });
    });
}

void UserNotificationCenter::setDelegate(UserNotificationCenterDelegate* delegate) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->delegate = delegate;
}

UserNotificationCenterDelegate* UserNotificationCenter::delegate() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->delegate;
}

// Static and keyed by root, so the machine side can read the log without building a centre.
std::vector<QJsonObject> UserNotificationCenter::log(const QString& root) {
    return NotificationCenterState::store(root).readLines(kLogName);
}

} // namespace wyndlark::platform
