/*
 * Tests SimState, which keeps the JSON documents of one concern in sim/<concern> under a root, and
 * SimStateWatcher, which emits changed with a document's name. read returns an outer error for a
 * broken or unreadable document and an empty inner optional for a missing one. update reads the
 * document, lets a callback edit it, and writes it back only if the callback returns true, without
 * losing concurrent changes. While a watcher is started, each write and each removal gives one
 * report.
 */
#include "platform/SimState.h"
#include "platform/SimStateWatcher.h"
#include "runtime/posix/UniqueFd.h"
#include "support/EventLoop.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace wyndlark::platform {
namespace {

class SimStateTest : public ::testing::Test {
protected:
    QTemporaryDir m_root;
    // Declared after m_root, so the directory exists by the time the state is built from its path.
    SimState m_state{QStringLiteral("lid"), m_root.path()};
    QStringList m_changes;

    // Starts the watcher, failing the test if start fails, and records each reported name in
    // m_changes.
    void watch(SimStateWatcher& watcher) {
        ASSERT_TRUE(watcher.start().has_value());
        QObject::connect(&watcher, &SimStateWatcher::changed,
                         [this](const QString& name) { m_changes << name; });
    }
};

TEST_F(SimStateTest, ReadsBackWhatItWroteNothingForAMissingFileAndAnErrorForABrokenOne) {
    const auto missing = m_state.read("lid.json");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
    ASSERT_TRUE(m_state.write("lid.json", {{"closed", true}}).has_value());
    EXPECT_EQ(m_state.read("lid.json"), QJsonObject({{"closed", true}}));
    EXPECT_EQ(m_state.file("lid.json"), m_root.path() + "/sim/lid/lid.json");

    // A broken document is neither read as none nor replaced by an update.
    for (const QByteArray& broken : {QByteArray("[1, 2"), QByteArray("[1, 2]")}) {
        QFile file(m_state.file("broken.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        file.close();
        const auto read = m_state.read("broken.json");
        ASSERT_FALSE(read.has_value());
        // The error names the file's path.
        EXPECT_TRUE(read.error().contains(m_state.file("broken.json")))
            << read.error().toStdString();
        bool changed = false;
        // On a broken document, update must neither call the callback nor overwrite the file.
        EXPECT_FALSE(m_state.update("broken.json", [&changed](QJsonObject&) {
            changed = true;
            return true;
        }));
        EXPECT_FALSE(changed);
        EXPECT_EQ(testkit::contentsOf(m_state.file("broken.json")), broken);
    }

    ASSERT_TRUE(m_state.remove("lid.json").has_value());
    ASSERT_TRUE(m_state.remove("lid.json").has_value()) << "already gone is no failure";
    const auto removed = m_state.read("lid.json");
    ASSERT_TRUE(removed.has_value());
    EXPECT_FALSE(removed->has_value());
}

TEST_F(SimStateTest, AFifoInPlaceOfADocumentFailsAtOnce) {
    // The views read their look from a document on the main thread: one that waited for a writer
    // would freeze them.
    ASSERT_TRUE(QDir().mkpath(m_state.folder()));
    const QByteArray fifo = QFile::encodeName(m_state.file("lid.json"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The read runs on another thread, so a read that blocks cannot hang the test itself.
    auto reading = std::async(std::launch::async, [this] { return m_state.read("lid.json"); });
    const bool answered = reading.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!answered) {
        // Let the stuck read see an end, so that the test ends too.
        const UniqueFd writer(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(answered) << "the read waited for a writer";
    // get waits for the result, which must be an error.
    EXPECT_FALSE(reading.get());
}

TEST_F(SimStateTest, UpdatesUnderTheLockLoseNoChange) {
    // Two threads each add one 50 times; a final count of 100 shows no increment was lost between
    // a read and its write.
    const auto bump = [this] {
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(m_state.update("count.json", [](QJsonObject& document) {
                document.insert("count", document.value("count").toInt() + 1);
                return true;
            }));
        }
    };
    std::thread other(bump);
    bump();
    other.join();
    EXPECT_EQ(m_state.read("count.json"), QJsonObject({{"count", 100}}));
    // A callback that returns false leaves the file unchanged, yet update still reports success.
    ASSERT_TRUE(m_state.update("count.json", [](QJsonObject& document) {
        document.insert("count", 0);
        return false;
    }));
    EXPECT_EQ(m_state.read("count.json"), QJsonObject({{"count", 100}})) << "declined: untouched";
}

TEST_F(SimStateTest, TheWatcherReportsOneChangePerWriteAndRemoval) {
    SimStateWatcher watcher(m_state);
    watch(watcher);
    for (int i = 0; i < 3; ++i) {
        // Three writes with alternating values plus one removal must give exactly four reports.
        ASSERT_TRUE(m_state.write("lid.json", {{"closed", i % 2 == 0}}).has_value());
    }
    ASSERT_TRUE(m_state.remove("lid.json").has_value());
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_changes.size() >= 4; }));
    // A further 50 ms catches any duplicate reports.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(m_changes, QStringList({"lid.json", "lid.json", "lid.json", "lid.json"}));
}

TEST_F(SimStateTest, AStoppedWatcherReportsNothingMore) {
    SimStateWatcher watcher(m_state);
    watch(watcher);
    // Stopped before any write, so nothing may be reported.
    watcher.stop();
    ASSERT_TRUE(m_state.write("lid.json", {{"closed", true}}).has_value());
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(m_changes.isEmpty());
}

} // namespace
} // namespace wyndlark::platform
