#pragma once

#include "platform/SimState.h"
#include "runtime/posix/UniqueFd.h"

#include <QObject>
#include <QString>
#include <expected>
#include <memory>

class QSocketNotifier;

namespace wyndlark::platform {

// Watches one concern's folder with inotify and reports each change of a file in it (written,
// replaced, removed) as `changed(name)` on the thread it lives on (the main thread, or a worker
// that runs an event loop of its own), the way a framework delivers its events. The folder, not
// the file, is watched: a watch on a file is lost when an atomic write replaces it. Used only on
// its own thread; a handler of `changed` may stop the watcher but must not delete it (deleteLater
// is fine).
class SimStateWatcher final : public QObject {
    Q_OBJECT

public:
    explicit SimStateWatcher(SimState state, QObject* parent = nullptr);
    ~SimStateWatcher() override;

    // Creates the folder when it is missing and starts watching it. Fails with a text for people.
    [[nodiscard]] std::expected<void, QString> start();
    void stop();
    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }

signals:
    void changed(const QString& name);

private:
    void readEvents();

    SimState m_state;
    wyndlark::UniqueFd m_inotify;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace wyndlark::platform
