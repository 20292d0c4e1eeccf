/*
 * Tests a bounded cache of file digests whose digest(path) returns "sha256:" followed by the hex
 * of the contents, and nothing for a missing file. One file reached by its name, a hard link and
 * /proc/self/fd leaves one entry, and rewriting the file changes its digest. Entries never exceed
 * capacity, and an evicted file is hashed again.
 */
#include "platform/FileDigestCache.h"
#include "support/Files.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace wyndlark;
using platform::FileDigestCache;

namespace {

// Builds the expected value: "sha256:" followed by 64 lowercase hex digits.
QString sha256(const QByteArray& bytes) {
    return "sha256:" +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// A long-lived verifier reaches one file through many paths (every /proc/<pid>/exe of the
// processes that run it): one digest is kept for it, and a new one once it changes.
TEST(FileDigestCache, KeepsOneDigestPerFileHoweverManyPathsReachIt) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/code";
    const QString linked = dir.path() + "/another name";
    testkit::writeFile(file, "first");
    // The hard link is a second name for the same file.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(linked).constData()),
              0);
    QFile open(file);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));

    FileDigestCache cache(8);
    // The /proc/self/fd path reaches the file through the open descriptor, a third path to it.
    for (const QString& path : {file, linked, "/proc/self/fd/" + QString::number(open.handle())}) {
        EXPECT_EQ(cache.digest(path), sha256("first")) << path.toStdString();
    }
    // One entry for three paths shows the cache is keyed by the file, not by the path.
    EXPECT_EQ(cache.size(), 1u);

    testkit::writeFile(file, "second");
    EXPECT_EQ(cache.digest(linked), sha256("second")) << "rewritten in place";
    EXPECT_FALSE(cache.digest(dir.path() + "/missing"));
}

TEST(FileDigestCache, HoldsNoMoreDigestsThanItsCapacity) {
    QTemporaryDir dir;
    FileDigestCache cache(3);
    for (int i = 0; i < 10; ++i) {
        const QString file = dir.path() + "/" + QString::number(i);
        testkit::writeFile(file, QByteArray::number(i));
        EXPECT_EQ(cache.digest(file), sha256(QByteArray::number(i)));
        // Checked after every insert, so the bound of 3 holds throughout, not only at the end.
        EXPECT_LE(cache.size(), 3u);
    }
    EXPECT_EQ(cache.digest(dir.path() + "/0"), sha256("0")) << "a forgotten file is hashed again";
}
