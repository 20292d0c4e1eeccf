#include "platform/FileEventStream.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

using namespace std::chrono_literals;

void append(const QString& path, const QByteArray& bytes = "line\n") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    file.write(bytes);
}

// Streams over a temporary tree on a manual clock: a batch is due `latency` after its first
// change, so a test lets the events arrive (the batch timer is then pending) and moves the clock.
class FileEventStreamTest : public ::testing::Test {
protected:
    std::unique_ptr<FileEventStream> stream(QStringList folders) {
        return FileEventStream::create(std::move(folders), kLatency, m_clock,
                                       [this](const QStringList& paths) { m_batches << paths; });
    }

    // Waits for the stream to have seen a change, then lets its batch fall due.
    bool deliverBatch() {
        if (!testkit::pumpUntil([&] { return m_clock.pendingCount() > 0; }, 5s)) {
            return false;
        }
        // Whatever else is on its way joins the same batch.
        testkit::pumpUntil([] { return false; }, 50ms);
        m_clock.advance(kLatency);
        return true;
    }

    static constexpr runtime::Seconds kLatency{5.0};
    QTemporaryDir m_dir;
    runtime::ManualClock m_clock;
    QList<QStringList> m_batches;
};

TEST_F(FileEventStreamTest, AnAppendDeepInTheTreeArrivesAsOneBatchAfterTheLatency) {
    const QString nested = m_dir.path() + "/projects/-Users-me-app/session";
    ASSERT_TRUE(QDir().mkpath(nested));
    append(nested + "/transcript.jsonl");
    auto watching = stream({m_dir.path() + "/projects"});
    ASSERT_TRUE(watching);
    ASSERT_TRUE(watching->start());

    for (int i = 0; i < 20; ++i) {
        append(nested + "/transcript.jsonl");
    }
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_clock.pendingCount() > 0; }, 5s));
    m_clock.advance(kLatency - runtime::Seconds(0.1));
    EXPECT_TRUE(m_batches.isEmpty()) << "not before the latency has passed";
    testkit::pumpUntil([] { return false; }, 50ms);
    m_clock.advance(runtime::Seconds(0.1));
    ASSERT_EQ(m_batches.size(), 1);
    EXPECT_EQ(m_batches.front(), QStringList({nested + "/transcript.jsonl"}));
}

TEST_F(FileEventStreamTest, ANewSubfolderIsWatchedAndScannedAtOnce) {
    auto watching = stream({m_dir.path()});
    ASSERT_TRUE(watching->start());

    // Made in one go: the inner folders exist before the stream can add a watch for the outer.
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/2027/01/15"));
    ASSERT_TRUE(deliverBatch());
    ASSERT_EQ(m_batches.size(), 1);

    append(m_dir.path() + "/2027/01/15/rollout.jsonl");
    ASSERT_TRUE(deliverBatch());
    ASSERT_EQ(m_batches.size(), 2);
    EXPECT_TRUE(m_batches.back().contains(m_dir.path() + "/2027/01/15/rollout.jsonl"));

    // A folder moved in from outside keeps being watched under its new name.
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/moved/inner"));
    ASSERT_TRUE(QDir().rename(outside.path() + "/moved", m_dir.path() + "/moved"));
    ASSERT_TRUE(deliverBatch());
    append(m_dir.path() + "/moved/inner/late.jsonl");
    ASSERT_TRUE(deliverBatch());
    EXPECT_TRUE(m_batches.back().contains(m_dir.path() + "/moved/inner/late.jsonl"));

    // Moved within the tree it is still watched; moved out of it, it is not.
    ASSERT_TRUE(QDir().rename(m_dir.path() + "/moved", m_dir.path() + "/2027/renamed"));
    ASSERT_TRUE(deliverBatch());
    append(m_dir.path() + "/2027/renamed/inner/later.jsonl");
    ASSERT_TRUE(deliverBatch());
    EXPECT_TRUE(m_batches.back().contains(m_dir.path() + "/2027/renamed/inner/later.jsonl"));
    ASSERT_TRUE(QDir().rename(m_dir.path() + "/2027/renamed", outside.path() + "/gone"));
    ASSERT_TRUE(deliverBatch());
    const qsizetype batches = m_batches.size();
    append(outside.path() + "/gone/inner/outside.jsonl");
    testkit::pumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(m_clock.pendingCount(), 0u);
    EXPECT_EQ(m_batches.size(), batches);
}

TEST_F(FileEventStreamTest, AFloodIsOneBatchWithABoundedListOfPaths) {
    auto watching = stream({m_dir.path()});
    ASSERT_TRUE(watching->start());
    for (int i = 0; i < 5000; ++i) {
        append(m_dir.path() + QStringLiteral("/flood-%1").arg(i), "x");
    }
    ASSERT_TRUE(deliverBatch());
    testkit::pumpUntil([] { return false; }, 200ms);
    ASSERT_GE(m_batches.size(), 1);
    EXPECT_LE(m_batches.front().size(), 1024);
    // What was still unread when the first batch went out makes at most one more.
    m_clock.advance(kLatency);
    EXPECT_LE(m_batches.size(), 2);
}

TEST_F(FileEventStreamTest, LinksToFoldersAreNotFollowedBelowTheWatchedFolders) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/tree"));
    ASSERT_TRUE(QFile::link(m_dir.path() + "/tree", m_dir.path() + "/tree/loop"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), m_dir.path() + "/tree/out"));
    auto watching = stream({m_dir.path() + "/tree"});
    ASSERT_TRUE(watching->start());

    append(elsewhere.path() + "/secret");
    testkit::pumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(m_clock.pendingCount(), 0u) << "a change outside the tree is not seen";
    append(m_dir.path() + "/tree/inside");
    ASSERT_TRUE(deliverBatch());
    EXPECT_EQ(m_batches.back(), QStringList({m_dir.path() + "/tree/inside"}));
}

TEST_F(FileEventStreamTest, StartFailsWhenAFolderCannotBeWatched) {
    const QString file = m_dir.path() + "/file";
    append(file);
    for (const QString& folder : {m_dir.path() + "/missing", file}) {
        auto watching = stream({m_dir.path(), folder});
        ASSERT_TRUE(watching);
        const auto started = watching->start();
        ASSERT_FALSE(started) << folder.toStdString();
        EXPECT_TRUE(started.error().startsWith("could not watch " + folder));
        append(m_dir.path() + "/after");
        testkit::pumpUntil([] { return false; }, 50ms);
        EXPECT_EQ(m_clock.pendingCount(), 0u) << "a failed start watches nothing";
    }
}

TEST_F(FileEventStreamTest, AStoppedStreamDropsItsPendingBatch) {
    auto watching = stream({m_dir.path()});
    ASSERT_TRUE(watching->start());
    append(m_dir.path() + "/a");
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_clock.pendingCount() > 0; }, 5s));
    watching->stop();
    m_clock.advance(kLatency);
    append(m_dir.path() + "/b");
    testkit::pumpUntil([] { return false; }, 50ms);
    EXPECT_TRUE(m_batches.isEmpty());
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

} // namespace
} // namespace wyndlark::platform
