#include "helperkit/HelperChannel.h"
#include "platform/xpc/UnixSocketPath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wyndlark;

namespace {

// Whatever lies at the daemon's socket path, the look-up answers at once: it runs at lid close on
// the main thread, so a file, a FIFO or a listener that never accepts must not hold it up.
TEST(HelperChannel, TheListenerIsNamedOnlyByASocketThatTakesTheConnection) {
    QTemporaryDir folder;
    const QString deep = folder.filePath(QString(120, u'd'));
    ASSERT_TRUE(QDir().mkpath(deep));

    const QString nothing = folder.filePath("nothing.sock");
    const QString file = folder.filePath("file.sock");
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString fifo = folder.filePath("fifo.sock");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QString listening = deep + "/listening.sock";
    auto listener = platform::UnixSocketPath::listen(listening, 4);
    ASSERT_TRUE(listener) << listener.error().toStdString();
    // A listener whose queue is full takes no connection: connecting would have to wait.
    const QString full = folder.filePath("full.sock");
    auto deaf = platform::UnixSocketPath::listen(full, 0);
    ASSERT_TRUE(deaf) << deaf.error().toStdString();
    std::vector<UniqueFd> queued;
    for (auto next = platform::UnixSocketPath::connect(full); next;
         next = platform::UnixSocketPath::connect(full)) {
        queued.push_back(std::move(*next));
    }
    ASSERT_FALSE(queued.empty());

    const std::pair<QString, std::optional<pid_t>> cases[] = {
        {nothing, std::nullopt}, {file, std::nullopt},    {fifo, std::nullopt},
        {full, std::nullopt},    {listening, ::getpid()},
    };
    for (const auto& [path, pid] : cases) {
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(HelperChannel::listenerPid(path), pid) << path.toStdString();
        EXPECT_LT(elapsed.elapsed(), 1000) << path.toStdString();
    }
}

} // namespace
