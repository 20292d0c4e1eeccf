#include "platform/SimStateWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace wyndlark::platform {

SimStateWatcher::SimStateWatcher(SimState state, QObject* parent)
    : QObject(parent)
    , m_state(std::move(state)) {}

SimStateWatcher::~SimStateWatcher() = default;

std::expected<void, QString> SimStateWatcher::start() {
    if (isWatching()) {
        return {};
    }
    if (!QDir().mkpath(m_state.folder())) {
        return std::unexpected(QStringLiteral("could not create ") + m_state.folder());
    }
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify.isValid()) {
        return std::unexpected(QStringLiteral("could not start watching ") + m_state.folder());
    }
    // An atomic write lands as a rename to the name; a plain write as close-after-write.
    const std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
    if (::inotify_add_watch(inotify.get(), QFile::encodeName(m_state.folder()).constData(), mask) <
        0) {
        return std::unexpected(QStringLiteral("could not start watching ") + m_state.folder());
    }
    m_inotify = std::move(inotify);
    m_notifier = std::make_unique<QSocketNotifier>(m_inotify.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SimStateWatcher::readEvents);
    return {};
}

void SimStateWatcher::stop() {
    m_notifier.reset();
    m_inotify.reset();
}

void SimStateWatcher::readEvents() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(m_inotify.get(), buffer.data(), buffer.size());
        if (got <= 0) {
            return;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.len == 0) {
                continue;
            }
            const QString file = QFile::decodeName(name);
            // Only documents are state; the temporary files of atomic writes are not.
            if (!file.endsWith(QStringLiteral(".json"))) {
                continue;
            }
            // A handler may stop this watcher: nothing after that may touch it.
            if (!isWatching()) {
                return;
            }
            emit changed(file);
        }
    }
}

} // namespace wyndlark::platform
