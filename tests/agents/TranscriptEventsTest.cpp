/*
 * Tests TranscriptEvents, which watches transcript folders under a home directory and reports file
 * writes in batches through a callback timed by a manual clock. Each test lays out folders and
 * files in a temporary home and starts the watcher with a callback that counts batches in
 * m_events. It then checks those counts and the recording log sink installed in SetUp. File-system
 * notices arrive through the real event loop, so batchWithinLatency pumps that loop until the
 * watcher has scheduled a timer, then advances the manual clock by kLatency to let the batch fall
 * due.
 */
#include "app/agents/TranscriptEvents.h"
#include "platform/UnifiedLog.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

// Opens in append mode, so an existing file grows and a missing one is created, giving the watcher
// a real write to notice.
void append(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    file.write("{\"type\":\"assistant\"}\n");
}

class TranscriptEventsTest : public ::testing::Test {
protected:
    void SetUp() override { m_previousSink = platform::UnifiedLog::setSink(m_log); }
    void TearDown() override { platform::UnifiedLog::setSink(m_previousSink); }

    // Lets the stream see what was written, then lets its batch fall due; true when a batch was
    // delivered.
    bool batchWithinLatency() {
        const int before = m_events;
        // Waits up to 5 s of real time for the watcher to schedule its batch timer; if none
        // appears, the write was not seen and the result is false.
        if (!testkit::pumpUntil([&] { return m_clock.pendingCount() > 0; }, 5s)) {
            return false;
        }
        m_clock.advance(TranscriptEvents::kLatency);
        // One write must give exactly one batch, not zero or two.
        return m_events == before + 1;
    }

    QTemporaryDir m_home;
    runtime::ManualClock m_clock;
    std::shared_ptr<platform::RecordingLogSink> m_log =
        std::make_shared<platform::RecordingLogSink>();
    int m_events = 0;

private:
    std::shared_ptr<platform::UnifiedLogSink> m_previousSink;
};

TEST_F(TranscriptEventsTest, WritesInBothAgentsFoldersAreSeenWithinOneBatch) {
    ASSERT_TRUE(QDir().mkpath(m_home.path() + "/.claude/projects/-Users-me-app"));
    ASSERT_TRUE(QDir().mkpath(m_home.path() + "/.codex/sessions"));
    // The file already holds a line before start, so the later append changes an existing file.
    append(m_home.path() + "/.claude/projects/-Users-me-app/abc.jsonl");
    TranscriptEvents events(m_home.path(), m_clock);
    events.start([this] { ++m_events; });
    ASSERT_TRUE(events.isWatching());

    append(m_home.path() + "/.claude/projects/-Users-me-app/abc.jsonl");
    EXPECT_TRUE(batchWithinLatency()) << "an append to a nested transcript";
    // This subfolder is created after start, so seeing its new file shows that folders added below
    // a watched root are picked up.
    ASSERT_TRUE(QDir().mkpath(m_home.path() + "/.codex/sessions/2027/01/15"));
    append(m_home.path() + "/.codex/sessions/2027/01/15/rollout-1.jsonl");
    EXPECT_TRUE(batchWithinLatency()) << "a new file in a new subfolder";

    // After stop, a write followed by 50 ms for notices and a full latency must add no batch: the
    // count stays at the two above.
    events.stop();
    append(m_home.path() + "/.claude/projects/-Users-me-app/abc.jsonl");
    testkit::pumpUntil([] { return false; }, 50ms);
    m_clock.advance(TranscriptEvents::kLatency);
    EXPECT_EQ(m_events, 2);
    // A normal run logs nothing.
    EXPECT_TRUE(m_log->messages().empty());
}

TEST_F(TranscriptEventsTest, WithoutATranscriptFolderOnlyCommandsAreWatched) {
    TranscriptEvents events(m_home.path(), m_clock);
    events.start([this] { ++m_events; });
    // The second start with the same missing folders logs the message again.
    events.start([this] { ++m_events; });
    EXPECT_FALSE(events.isWatching());
    EXPECT_EQ(m_log->messages(),
              (std::vector<QString>(2, "agent mode: no transcript folder found, watching "
                                       "commands only")))
        << "once per start";
}

TEST_F(TranscriptEventsTest, AFolderThatCannotBeWatchedIsReportedAndSkipped) {
    // projects becomes a plain file while the other folder is valid.
    ASSERT_TRUE(QDir().mkpath(m_home.path() + "/.claude"));
    ASSERT_TRUE(QDir().mkpath(m_home.path() + "/.codex/sessions"));
    // Something that exists but is no folder to watch.
    testkit::writeFile(m_home.path() + "/.claude/projects", "not a folder");
    TranscriptEvents events(m_home.path(), m_clock);
    events.start([this] { ++m_events; });
    // One unusable path makes the whole watch fail: isWatching is false although the sessions
    // folder exists, and the single error names both paths.
    EXPECT_FALSE(events.isWatching());
    ASSERT_EQ(m_log->entries().size(), 1u);
    EXPECT_EQ(m_log->entries().front().level, LogLevel::error);
    EXPECT_EQ(m_log->messages().front(), "agent mode: could not start watching " + m_home.path() +
                                             "/.claude/projects, " + m_home.path() +
                                             "/.codex/sessions, watching commands only");
}

} // namespace
} // namespace wyndlark
