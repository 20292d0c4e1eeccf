#include "platform/InotifyHub.h"

#include <QFile>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace wyndlark::platform {

namespace {

// An atomic write lands as a rename to the name; a plain write as close-after-write. Every watch
// asks for the same events: adding a watch to a folder already watched replaces its mask.
constexpr std::uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

} // namespace

std::shared_ptr<InotifyHub> InotifyHub::forThisThread() {
    // Weak: the hub lives as long as a watch of this thread needs it, not as long as the thread.
    thread_local std::weak_ptr<InotifyHub> t_hub;
    if (auto hub = t_hub.lock()) {
        return hub;
    }
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify.isValid()) {
        return nullptr;
    }
    std::shared_ptr<InotifyHub> hub(new InotifyHub(std::move(inotify)));
    t_hub = hub;
    return hub;
}

InotifyHub::InotifyHub(UniqueFd inotify)
    : m_inotify(std::move(inotify))
    , m_notifier(std::make_unique<QSocketNotifier>(m_inotify.get(), QSocketNotifier::Read)) {
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readEvents(); });
}

InotifyHub::~InotifyHub() {
    if (m_reading > 0) {
        // Destroyed by a handler, inside the notifier's own signal: the notifier goes later.
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
}

std::expected<InotifyHub::WatchId, int> InotifyHub::watch(const QString& folder, Handler handler) {
    const int descriptor =
        ::inotify_add_watch(m_inotify.get(), QFile::encodeName(folder).constData(), kChanges);
    if (descriptor < 0) {
        return std::unexpected(errno);
    }
    const WatchId id = m_nextId++;
    m_watches.emplace(id, Watch{descriptor, std::make_shared<const Handler>(std::move(handler))});
    m_users[descriptor].insert(id);
    return id;
}

void InotifyHub::unwatch(WatchId id) {
    const auto watch = m_watches.find(id);
    if (watch == m_watches.end()) {
        return;
    }
    const int descriptor = watch->second.descriptor;
    m_watches.erase(watch);
    const auto users = m_users.find(descriptor);
    if (users == m_users.end()) {
        // The kernel ended the watch already (its folder is gone).
        return;
    }
    users->second.erase(id);
    if (users->second.empty()) {
        m_users.erase(users);
        ::inotify_rm_watch(m_inotify.get(), descriptor);
    }
}

void InotifyHub::readEvents() {
    const std::weak_ptr<InotifyHub> alive = weak_from_this();
    ++m_reading;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(m_inotify.get(), buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & IN_IGNORED) {
                // The folder is gone: its descriptor may be given to another one later.
                m_users.erase(event.wd);
                continue;
            }
            // An overflow of the queue names no file, so no one can be told what changed.
            if (event.len == 0) {
                continue;
            }
            if (!dispatch(event.wd, QFile::decodeName(name), alive)) {
                return;
            }
        }
    }
    --m_reading;
}

bool InotifyHub::dispatch(int descriptor, const QString& name,
                          const std::weak_ptr<InotifyHub>& alive) {
    const auto users = m_users.find(descriptor);
    if (users == m_users.end()) {
        return true;
    }
    const std::vector<WatchId> snapshot(users->second.begin(), users->second.end());
    for (const WatchId id : snapshot) {
        const auto watch = m_watches.find(id);
        if (watch == m_watches.end()) {
            continue;
        }
        const std::shared_ptr<const Handler> handler = watch->second.handler;
        (*handler)(name);
        if (alive.expired()) {
            return false;
        }
    }
    return true;
}

} // namespace wyndlark::platform
