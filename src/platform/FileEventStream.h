#pragma once

#include "runtime/Clock.h"
#include "runtime/posix/UniqueFd.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace wyndlark::platform {

// A change stream over folder trees, in place of the system's file-system event streams: every
// change anywhere below the folders (a write, a close after writing, a creation, a move, a
// removal, a change of attributes) is seen through inotify, and the changes of one `latency`
// are delivered together as one batch of the changed paths, `latency` after the first of them.
//
// inotify watches one folder at a time, so every folder of the trees gets its own watch: the
// existing ones at the start, and each new one as soon as it appears, when it is also scanned for
// the folders already made inside it. Links to folders are not followed below the watched
// folders, so a link cannot lead the stream in a circle or out of the trees.
//
// Main thread. The callback may stop the stream, but must not destroy it.
class FileEventStream final : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const QStringList& paths)>;

    // A stream over `folders`, not yet started. Absent when the system gives no inotify instance.
    [[nodiscard]] static std::unique_ptr<FileEventStream>
    create(QStringList folders, runtime::Seconds latency, runtime::Clock& clock, Callback callback);

    ~FileEventStream() override;

    // Watches every folder of the trees. Fails, watching nothing, when one of them cannot be
    // watched: it is not a folder or is gone, or the system's limit of watches is reached.
    [[nodiscard]] std::expected<void, QString> start();
    // Delivers nothing more; a pending batch is dropped.
    void stop();

private:
    FileEventStream(QStringList folders, runtime::Seconds latency, runtime::Clock& clock,
                    Callback callback, UniqueFd inotify);

    // Watches `folder` and every folder below it; the error number of the first that fails.
    int watchTree(const QString& folder, bool isRoot);
    // Stops watching `folder` and every folder below it.
    void forgetTree(const QString& folder);
    void readEvents();
    void noteChange(const QString& path);
    void deliver();

    QStringList m_folders;
    runtime::Seconds m_latency;
    runtime::Clock& m_clock;
    Callback m_callback;
    UniqueFd m_inotify;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Watch descriptor -> the folder it watches.
    std::map<int, QString> m_watches;
    QSet<QString> m_batch;
    bool m_batchPending = false;
    runtime::TimerId m_batchTimer = 0;
    bool m_started = false;
};

} // namespace wyndlark::platform
