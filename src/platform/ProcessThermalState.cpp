#include "platform/ProcessThermalState.h"

#include "platform/PowerSources.h"
#include "platform/SimState.h"
#include "runtime/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <vector>

namespace wyndlark::platform {

namespace {

// An atomic write lands as a link (a creation) or a rename to the name; a plain one as a
// close after writing.
constexpr std::uint32_t kWrites = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE;

SimState powerState() {
    return SimState(QString::fromLatin1(PowerSources::kConcern));
}

// The worker that watches the state and calls the observers. It runs while there is an
// observer; the watch is set up before the first observer is told it is registered, so that no
// change made after that is missed.
class Notifier {
public:
    static Notifier& shared() {
        // Never destroyed: an observer may be removed while static objects are torn down.
        static auto* notifier = new Notifier;
        return *notifier;
    }

    ProcessThermalState::ObserverId add(std::function<void()> observer) {
        std::lock_guard delivery(m_delivery);
        std::lock_guard lock(m_mutex);
        if (!m_worker.joinable()) {
            startWorker();
        }
        const auto id = m_nextId++;
        m_observers.emplace(id, std::make_shared<std::function<void()>>(std::move(observer)));
        return id;
    }

    void remove(ProcessThermalState::ObserverId id) {
        std::thread finished;
        {
            // Waits for a delivery in progress on the worker (unless this is the worker).
            std::lock_guard delivery(m_delivery);
            std::lock_guard lock(m_mutex);
            if (m_observers.erase(id) == 0 || !m_observers.empty() || !m_worker.joinable()) {
                return;
            }
            if (m_wake) {
                const std::uint64_t one = 1;
                (void)!::write(m_wake->get(), &one, sizeof one);
                m_wake.reset();
            }
            finished = std::move(m_worker);
        }
        if (finished.get_id() == std::this_thread::get_id()) {
            finished.detach();
        } else {
            finished.join();
        }
    }

private:
    void startWorker() {
        const QString folder = powerState().folder();
        QDir().mkpath(folder);
        UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!inotify.isValid() || !wake.isValid() ||
            ::inotify_add_watch(inotify.get(), QFile::encodeName(folder).constData(), kWrites) <
                0) {
            // The machine cannot be watched: observers stay registered and are never called,
            // as when the state never changes.
            m_worker = std::thread([] {});
            return;
        }
        // The worker owns its descriptors: one that is told to end from inside its own delivery
        // runs on past the start of the next worker.
        m_wake = std::make_shared<UniqueFd>(std::move(wake));
        m_worker = std::thread([this, inotify = std::move(inotify), wake = m_wake]() {
            run(inotify.get(), wake->get());
        });
    }

    void run(int inotify, int wake) {
        for (;;) {
            std::array<pollfd, 2> fds{{{inotify, POLLIN, 0}, {wake, POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                continue;
            }
            if (fds[1].revents != 0) {
                return;
            }
            const int changes = readChanges(inotify);
            for (int i = 0; i < changes; ++i) {
                deliver();
            }
        }
    }

    // The number of writes of the state file among the pending events.
    static int readChanges(int inotify) {
        int changes = 0;
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t got = ::read(inotify, buffer.data(), buffer.size());
            if (got <= 0) {
                return changes;
            }
            for (ssize_t at = 0; at < got;) {
                inotify_event event{};
                std::memcpy(&event, buffer.data() + at, sizeof event);
                const char* name = buffer.data() + at + sizeof(inotify_event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
                if (event.len > 0 && (event.mask & kWrites) &&
                    std::strcmp(name, ProcessThermalState::kFile) == 0) {
                    ++changes;
                }
            }
        }
    }

    void deliver() {
        std::lock_guard delivery(m_delivery);
        std::vector<
            std::pair<ProcessThermalState::ObserverId, std::shared_ptr<std::function<void()>>>>
            observers;
        {
            std::lock_guard lock(m_mutex);
            observers.assign(m_observers.begin(), m_observers.end());
        }
        for (const auto& [id, observer] : observers) {
            {
                // An observer removed by an earlier one in this round is not called.
                std::lock_guard lock(m_mutex);
                if (!m_observers.contains(id)) {
                    continue;
                }
            }
            (*observer)();
        }
    }

    // Held while observers are called, and by whoever adds or removes one.
    std::recursive_mutex m_delivery;
    std::mutex m_mutex;
    std::map<ProcessThermalState::ObserverId, std::shared_ptr<std::function<void()>>> m_observers;
    ProcessThermalState::ObserverId m_nextId = 1;
    std::shared_ptr<UniqueFd> m_wake;
    std::thread m_worker;
};

} // namespace

ThermalState ProcessThermalState::current() {
    const auto stored = powerState().read(QString::fromLatin1(kFile));
    if (!stored || !*stored) {
        return ThermalState::nominal;
    }
    return fromStoredName((*stored)->value(QStringLiteral("state")).toString())
        .value_or(ThermalState::nominal);
}

ProcessThermalState::ObserverId ProcessThermalState::addObserver(std::function<void()> observer) {
    return Notifier::shared().add(std::move(observer));
}

void ProcessThermalState::removeObserver(ObserverId id) {
    Notifier::shared().remove(id);
}

QString ProcessThermalState::storedName(ThermalState state) {
    switch (state) {
    case ThermalState::nominal:
        return QStringLiteral("nominal");
    case ThermalState::fair:
        return QStringLiteral("fair");
    case ThermalState::serious:
        return QStringLiteral("serious");
    case ThermalState::critical:
        return QStringLiteral("critical");
    }
    return QStringLiteral("nominal");
}

std::optional<ThermalState> ProcessThermalState::fromStoredName(const QString& name) {
    for (const auto state : {ThermalState::nominal, ThermalState::fair, ThermalState::serious,
                             ThermalState::critical}) {
        if (name == storedName(state)) {
            return state;
        }
    }
    return std::nullopt;
}

} // namespace wyndlark::platform
