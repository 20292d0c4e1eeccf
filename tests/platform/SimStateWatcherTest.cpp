/*
 * Tests how SimStateWatcher instances share the process's inotify resources and deliver changes.
 * Watchers of different folders share one inotify instance, which goes away with the last watcher;
 * instances are counted through /proc/self/fd. Several watchers of one folder each hear every
 * write until they are stopped or destroyed, and a stopped one can start again. A changed handler
 * may stop or destroy any watcher of its folder, itself included, and a watcher made on a worker
 * thread reports on that thread.
 */
#include "platform/SimStateWatcher.h"
#include "support/EventLoop.h"

#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace wyndlark::platform {
namespace {

// The inotify instances the process holds. The system allows a user 128 across all of its
// processes, and the test suite runs several copies of the application side by side.
int inotifyInstances() {
    // Counts descriptors whose link target reads anon_inode:inotify. The error_code overloads
    // don't throw, so an unreadable directory or entry just leaves the count lower.
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == "anon_inode:inotify") {
            ++count;
        }
    }
    return count;
}

class SimStateWatcherTest : public ::testing::Test {
protected:
    QTemporaryDir m_root;

    [[nodiscard]] SimState state(const QString& concern) const {
        return SimState(concern, m_root.path());
    }

    // A started watcher of `concern` that records what it reports in `changes`.
    std::unique_ptr<SimStateWatcher> watch(const QString& concern, QStringList& changes) {
        auto watcher = std::make_unique<SimStateWatcher>(state(concern));
        // EXPECT rather than ASSERT, because googletest's ASSERT macros can only be used in
        // functions returning void.
        EXPECT_TRUE(watcher->start().has_value());
        QObject::connect(watcher.get(), &SimStateWatcher::changed,
                         [&changes](const QString& name) { changes << name; });
        return watcher;
    }

    void write(const QString& concern, const QString& name) {
        // Writes a small object to the named document of the concern.
        ASSERT_TRUE(state(concern).write(name, {{"written", true}}).has_value());
    }
};

TEST_F(SimStateWatcherTest, WatchersOfManyFoldersShareOneInstanceAndHearOnlyTheirOwnFolder) {
    constexpr int kFolders = 10;
    const int before = inotifyInstances();
    {
        std::array<QStringList, kFolders> changes;
        std::vector<std::unique_ptr<SimStateWatcher>> watchers;
        watchers.push_back(watch(QStringLiteral("concern0"), changes[0]));
        // One more, unless a watcher of an earlier test in this process is still about.
        const int withOne = inotifyInstances();
        EXPECT_LE(withOne, before + 1);
        for (int i = 1; i < kFolders; ++i) {
            watchers.push_back(watch(QStringLiteral("concern%1").arg(i), changes[i]));
        }
        // The nine further folders add no instance.
        EXPECT_EQ(inotifyInstances(), withOne);

        for (int i = 0; i < kFolders; ++i) {
            write(QStringLiteral("concern%1").arg(i), QStringLiteral("document%1.json").arg(i));
        }
        ASSERT_TRUE(testkit::pumpUntil([&] {
            return std::ranges::all_of(changes, [](const QStringList& c) { return !c.isEmpty(); });
        }));
        for (int i = 0; i < kFolders; ++i) {
            // Each watcher hears only the document written in its own folder.
            EXPECT_EQ(changes[i], QStringList{QStringLiteral("document%1.json").arg(i)});
        }
    }
    EXPECT_EQ(inotifyInstances(), before) << "the instance goes with its last watcher";
}

TEST_F(SimStateWatcherTest, WatchersOfOneFolderEachHearItUntilTheyLeave) {
    // leaver is the index that leaves after the first write; destroy chooses destruction over
    // stop.
    struct Case {
        const char* name;
        int leaver;
        bool destroy;
    };
    const Case cases[] = {
        {"the first stops", 0, false},
        {"the second stops", 1, false},
        {"the first is destroyed", 0, true},
        {"the second is destroyed", 1, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh concern, so cases don't hear each other's writes.
        const QString concern = QStringLiteral("shared%1").arg(index++);
        std::array<QStringList, 2> changes;
        std::array<std::unique_ptr<SimStateWatcher>, 2> watchers{watch(concern, changes[0]),
                                                                 watch(concern, changes[1])};
        write(concern, "first.json");
        ASSERT_TRUE(
            testkit::pumpUntil([&] { return changes[0].size() == 1 && changes[1].size() == 1; }));

        if (c.destroy) {
            watchers[c.leaver].reset();
        } else {
            watchers[c.leaver]->stop();
        }
        // The other index: 1 - 0 = 1 and 1 - 1 = 0.
        const int stayer = 1 - c.leaver;
        write(concern, "second.json");
        ASSERT_TRUE(testkit::pumpUntil([&] { return changes[stayer].size() == 2; }));
        EXPECT_EQ(changes[stayer], QStringList({"first.json", "second.json"}));
        EXPECT_EQ(changes[c.leaver], QStringList{"first.json"});

        if (!c.destroy) {
            // Back on the folder the other one never left.
            ASSERT_TRUE(watchers[c.leaver]->start().has_value());
            write(concern, "third.json");
            // Five reports in total: the leaver's two plus the stayer's three.
            ASSERT_TRUE(
                testkit::pumpUntil([&] { return changes[0].size() + changes[1].size() == 5; }));
            EXPECT_EQ(changes[c.leaver], QStringList({"first.json", "third.json"}));
            EXPECT_EQ(changes[stayer], QStringList({"first.json", "second.json", "third.json"}));
        }
    }
}

TEST_F(SimStateWatcherTest, AHandlerMayStopOrDestroyAnyWatcherOfTheFolder) {
    // Three watchers of one folder, started in order; the first one's handler acts on `targets`.
    struct Case {
        const char* name;
        std::vector<int> targets;
        bool destroy;
        // heard[i] says whether watcher i must report the write.
        std::array<bool, 3> heard;
    };
    const Case cases[] = {
        {"stops a later one", {1}, false, {true, false, true}},
        {"destroys a later one", {1}, true, {true, false, true}},
        {"stops itself", {0}, false, {true, true, true}},
        {"destroys itself", {0}, true, {true, true, true}},
        {"destroys them all", {0, 1, 2}, true, {true, false, false}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString concern = QStringLiteral("handled%1").arg(index++);
        const int before = inotifyInstances();
        std::array<QStringList, 3> changes;
        std::array<std::unique_ptr<SimStateWatcher>, 3> watchers;
        for (int i = 0; i < 3; ++i) {
            watchers[i] = watch(concern, changes[i]);
        }
        // Connected after the recording connection made in watch, so watcher 0's name is recorded
        // before this handler acts, even when it destroys watcher 0.
        QObject::connect(watchers[0].get(), &SimStateWatcher::changed, [&] {
            for (const int target : c.targets) {
                if (c.destroy) {
                    watchers[target].reset();
                } else {
                    watchers[target]->stop();
                }
            }
        });
        write(concern, "state.json");
        // Waits for watcher 0 and, where it should hear, watcher 2. Watcher 1 is then checked
        // against heard.
        ASSERT_TRUE(testkit::pumpUntil(
            [&] { return !changes[0].isEmpty() && (!c.heard[2] || !changes[2].isEmpty()); }));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(!changes[i].isEmpty(), c.heard[i]) << "watcher " << i;
        }
        // Only when all three are destroyed must the instance count return to its value before the
        // case.
        if (c.targets.size() == 3) {
            EXPECT_EQ(inotifyInstances(), before) << "the instance goes with its last watcher";
        }
    }
}

TEST_F(SimStateWatcherTest, AWorkerThreadsWatcherReportsOnThatThread) {
    QThread worker;
    worker.start();
    // The context object lives on the worker, so lambdas invoked on it run there, and deleteLater
    // on finished disposes of it on that thread.
    auto* context = new QObject;
    context->moveToThread(&worker);
    QObject::connect(&worker, &QThread::finished, context, &QObject::deleteLater);

    QStringList onMain;
    const auto mainWatcher = watch("shared", onMain);
    std::unique_ptr<SimStateWatcher> workerWatcher;
    // Atomic because the worker's handler writes it while the main thread polls it.
    std::atomic<QThread*> reportedOn = nullptr;
    // BlockingQueuedConnection waits until the lambda has run on the worker, so workerWatcher is
    // started before the write.
    QMetaObject::invokeMethod(
        context,
        [&] {
            workerWatcher = std::make_unique<SimStateWatcher>(state("shared"));
            ASSERT_TRUE(workerWatcher->start().has_value());
            QObject::connect(workerWatcher.get(), &SimStateWatcher::changed,
                             [&] { reportedOn = QThread::currentThread(); });
        },
        Qt::BlockingQueuedConnection);

    write("shared", "state.json");
    ASSERT_TRUE(
        testkit::pumpUntil([&] { return !onMain.isEmpty() && reportedOn.load() != nullptr; }));
    EXPECT_EQ(reportedOn.load(), &worker);
    EXPECT_EQ(onMain, QStringList{"state.json"});

    // The worker's watcher is destroyed on its own thread before the thread is stopped.
    QMetaObject::invokeMethod(
        context, [&] { workerWatcher.reset(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

} // namespace
} // namespace wyndlark::platform
