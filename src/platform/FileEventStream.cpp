#include "platform/FileEventStream.h"

#include "runtime/posix/ErrnoText.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <sys/inotify.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

constexpr std::uint32_t kChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF;

// A batch remembers this many paths; beyond it the changes are still delivered, with the paths
// seen so far. A flood of changes must not grow memory without end.
constexpr qsizetype kMaxBatchPaths = 1024;
// Buffers read per wake-up of the event loop: a flood is read in slices, so that other work of
// the main thread runs in between.
constexpr int kMaxReadsPerWake = 16;

} // namespace

std::unique_ptr<FileEventStream> FileEventStream::create(QStringList folders,
                                                         runtime::Seconds latency,
                                                         runtime::Clock& clock, Callback callback) {
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify.isValid()) {
        return nullptr;
    }
    return std::unique_ptr<FileEventStream>(new FileEventStream(
        std::move(folders), latency, clock, std::move(callback), std::move(inotify)));
}

FileEventStream::FileEventStream(QStringList folders, runtime::Seconds latency,
                                 runtime::Clock& clock, Callback callback, UniqueFd inotify)
    : m_folders(std::move(folders))
    , m_latency(latency)
    , m_clock(clock)
    , m_callback(std::move(callback))
    , m_inotify(std::move(inotify)) {}

FileEventStream::~FileEventStream() {
    stop();
}

std::expected<void, QString> FileEventStream::start() {
    if (m_started) {
        return {};
    }
    for (const QString& folder : m_folders) {
        if (const int error = watchTree(folder, true); error != 0) {
            for (const auto& [descriptor, path] : m_watches) {
                ::inotify_rm_watch(m_inotify.get(), descriptor);
            }
            m_watches.clear();
            return std::unexpected(QStringLiteral("could not watch %1: %2")
                                       .arg(folder, runtime::posix::errnoText(error)));
        }
    }
    m_started = true;
    m_notifier = std::make_unique<QSocketNotifier>(m_inotify.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &FileEventStream::readEvents);
    return {};
}

void FileEventStream::stop() {
    if (!m_started) {
        return;
    }
    m_started = false;
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // The notifier may be the one whose signal is being delivered: it goes later.
        m_notifier.release()->deleteLater();
    }
    for (const auto& [descriptor, path] : m_watches) {
        ::inotify_rm_watch(m_inotify.get(), descriptor);
    }
    m_watches.clear();
    if (m_batchPending) {
        m_clock.cancel(m_batchTimer);
    }
    m_batchPending = false;
    m_batch.clear();
}

int FileEventStream::watchTree(const QString& folder, bool isRoot) {
    // Breadth first, with a queue rather than recursion: a tree may be as deep as anyone made it.
    std::deque<QString> pending{folder};
    bool first = true;
    while (!pending.empty()) {
        const QString path = std::move(pending.front());
        pending.pop_front();
        std::uint32_t mask = kChanges | IN_ONLYDIR;
        if (!(first && isRoot)) {
            mask |= IN_DONT_FOLLOW;
        }
        const int descriptor =
            ::inotify_add_watch(m_inotify.get(), QFile::encodeName(path).constData(), mask);
        if (descriptor < 0) {
            const int error = errno;
            // A folder below that went away before it could be watched is no failure.
            if (first || (error != ENOENT && error != ENOTDIR && error != ELOOP)) {
                return error;
            }
            continue;
        }
        first = false;
        m_watches.insert_or_assign(descriptor, path);
        const QStringList children = QDir(path).entryList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& child : children) {
            pending.push_back(path + u'/' + child);
        }
    }
    return 0;
}

void FileEventStream::forgetTree(const QString& folder) {
    const QString below = folder + u'/';
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second == folder || it->second.startsWith(below)) {
            ::inotify_rm_watch(m_inotify.get(), it->first);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

void FileEventStream::readEvents() {
    const QPointer<FileEventStream> self(this);
    alignas(inotify_event) std::array<char, 16384> buffer{};
    for (int reads = 0; reads < kMaxReadsPerWake && m_started; ++reads) {
        const ssize_t got = ::read(m_inotify.get(), buffer.data(), buffer.size());
        if (got <= 0) {
            return;
        }
        for (ssize_t at = 0; at < got && self && m_started;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);

            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: folders made meanwhile may be unwatched. Look again.
                for (const QString& folder : m_folders) {
                    (void)watchTree(folder, true);
                }
                noteChange(m_folders.value(0));
                continue;
            }
            const auto watched = m_watches.find(event.wd);
            if (watched == m_watches.end()) {
                continue;
            }
            if (event.mask & IN_IGNORED) {
                m_watches.erase(watched);
                continue;
            }
            const QString folder = watched->second;
            const QString path = event.len > 0 ? folder + u'/' + QFile::decodeName(name) : folder;
            if ((event.mask & IN_ISDIR) && (event.mask & IN_MOVED_FROM)) {
                // Moved away, perhaps out of the trees: what happens there is no change here. A
                // move within the trees arrives as a move to, which watches it again.
                forgetTree(path);
            }
            if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
                // Watched and scanned at once: what was made in it before the watch existed
                // would otherwise never be seen.
                (void)watchTree(path, false);
            }
            noteChange(path);
        }
    }
}

void FileEventStream::noteChange(const QString& path) {
    if (m_batch.size() < kMaxBatchPaths) {
        m_batch.insert(path);
    }
    if (m_batchPending) {
        return;
    }
    m_batchPending = true;
    const QPointer<FileEventStream> self(this);
    m_batchTimer = m_clock.schedule(m_latency, [self] {
        if (self) {
            self->deliver();
        }
    });
}

void FileEventStream::deliver() {
    m_batchPending = false;
    if (!m_started) {
        return;
    }
    QStringList paths(m_batch.begin(), m_batch.end());
    paths.sort();
    m_batch.clear();
    m_callback(paths);
}

} // namespace wyndlark::platform
