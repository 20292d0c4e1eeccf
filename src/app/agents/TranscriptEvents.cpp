/*
 * Watches the agents' transcript folders under the home folder with one file event stream and
 * calls the handler for each delivered batch. start keeps only the folders that exist, stores the
 * handler and creates the stream with a QPointer-guarded callback. It keeps the stream only if it
 * was both created and started. stop drops the handler and the stream. If a delivery is under way,
 * tracked by m_delivering, the stream goes to deleteLater, so it is not destroyed inside its own
 * callback.
 */
#include "app/agents/TranscriptEvents.h"

#include "platform/FileEventStream.h"
#include "runtime/Log.h"
#include "runtime/posix/HomeFolder.h"

#include <QFileInfo>
#include <QPointer>

namespace wyndlark {

TranscriptEvents::TranscriptEvents(QString home, runtime::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_home(std::move(home))
    , m_clock(clock) {}

TranscriptEvents::~TranscriptEvents() {
    stop();
}

void TranscriptEvents::start(std::function<void()> onEvent) {
    // A failed earlier start leaves m_stream empty, so a later start tries again.
    if (m_stream) {
        return;
    }
    // Existence is checked only here; a folder created later is watched only after a fresh start.
    QStringList folders;
    for (const QString& relative :
         {QStringLiteral(".claude/projects"), QStringLiteral(".codex/sessions")}) {
        const QString folder = runtime::posix::joinPath(m_home, relative);
        if (QFileInfo::exists(folder)) {
            folders << folder;
        }
    }
    if (folders.isEmpty()) {
        Log::info(QStringLiteral("agent mode: no transcript folder found, watching commands only"));
        return;
    }
    m_onEvent = std::move(onEvent);
    // The stream's callback reaches this object only while it exists.
    const QPointer<TranscriptEvents> owner(this);
    auto stream =
        platform::FileEventStream::create(folders, kLatency, m_clock, [owner](const QStringList&) {
            if (!owner || !owner->m_onEvent) {
                return;
            }
            // A copy: the handler may stop the events, which drops the stored one.
            const auto handler = owner->m_onEvent;
            owner->m_delivering = true;
            handler();
            // The handler may have destroyed this object, so the flag is reset only if it still
            // exists.
            if (owner) {
                owner->m_delivering = false;
            }
        });
    const QString joined = folders.join(QStringLiteral(", "));
    if (!stream) {
        Log::error(QStringLiteral("agent mode: could not watch ") + joined +
                   QStringLiteral(", watching commands only"));
        return;
    }
    if (!stream->start()) {
        Log::error(QStringLiteral("agent mode: could not start watching ") + joined +
                   QStringLiteral(", watching commands only"));
        return;
    }
    m_stream = std::move(stream);
}

void TranscriptEvents::stop() {
    // Cleared first, so a batch still queued finds no handler and returns.
    m_onEvent = nullptr;
    if (!m_stream) {
        return;
    }
    m_stream->stop();
    if (m_delivering) {
        // The stream is delivering this very call: it goes once that has returned.
        m_stream.release()->deleteLater();
    } else {
        m_stream.reset();
    }
}

} // namespace wyndlark
