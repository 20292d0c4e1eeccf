#pragma once

#include "platform/InotifyHub.h"
#include "platform/SimState.h"

#include <QObject>
#include <QString>
#include <expected>
#include <memory>

namespace wyndlark::platform {

// Watches one concern's folder with inotify and reports each change of a file in it (written,
// replaced, removed) as `changed(name)` on the thread it lives on (the main thread, or a worker
// that runs an event loop of its own), the way a framework delivers its events. The folder, not
// the file, is watched: a watch on a file is lost when an atomic write replaces it.
//
// Confined to the thread it was started on: its watchers share that thread's inotify instance
// (`InotifyHub`), so that a process holds one however many concerns it follows. A handler of
// `changed` may stop or destroy any watcher, itself included; one stopped before its turn in the
// same delivery hears nothing of it.
class SimStateWatcher final : public QObject {
    Q_OBJECT

public:
    explicit SimStateWatcher(SimState state, QObject* parent = nullptr);
    ~SimStateWatcher() override;

    // Creates the folder when it is missing and starts watching it. Fails with a text for people.
    [[nodiscard]] std::expected<void, QString> start();
    void stop();
    [[nodiscard]] bool isWatching() const { return m_hub != nullptr; }

signals:
    void changed(const QString& name);

private:
    SimState m_state;
    std::shared_ptr<InotifyHub> m_hub;
    InotifyHub::WatchId m_watch = 0;
};

} // namespace wyndlark::platform
