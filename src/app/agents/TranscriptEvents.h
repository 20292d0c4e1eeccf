#pragma once

#include "app/agents/AgentEventSource.h"
#include "runtime/Clock.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace wyndlark {

namespace platform {
class FileEventStream;
}

// The coding agents' transcript writes: one change stream over ".claude/projects" and
// ".codex/sessions" in the home folder (those that exist), whose batches of 5 s are delivered
// to the handler. Main thread.
class TranscriptEvents final : public QObject, public AgentEventSource {
    Q_OBJECT

public:
    static constexpr runtime::Seconds kLatency{5.0};

    // `home` is the user's home folder (runtime::posix::homeFolder() for the running user).
    TranscriptEvents(QString home, runtime::Clock& clock, QObject* parent = nullptr);
    ~TranscriptEvents() override;

    // Nothing when already watching. Without a transcript folder, or when the stream cannot be
    // made or started, it logs why and watches nothing: the watcher goes on with commands only.
    void start(std::function<void()> onEvent) override;
    void stop() override;

    [[nodiscard]] bool isWatching() const { return m_stream != nullptr; }

private:
    QString m_home;
    runtime::Clock& m_clock;
    std::unique_ptr<platform::FileEventStream> m_stream;
    std::function<void()> m_onEvent;
    bool m_delivering = false;
};

} // namespace wyndlark
