/*
 * Tests Store, which writes and reads the application's JSON records in an owner-only
 * application-support directory. Each StoreTest gets a fresh QTemporaryDir and a Store over four
 * paths in it. file() maps a bare name to its location, and entries() lists that directory with
 * hidden files, so a leftover temporary file shows. The tests cover replacement through a hidden
 * temporary file and a rename, refusal of non-regular files, and narrowing wide permissions before
 * a read. They also cover the error kinds decoding failures become, moving unreadable files aside,
 * and removal.
 */
#include "app/state/Store.h"
#include "app/state/Config.h"
#include "app/state/UnfinishedCommandRecord.h"
#include "runtime/posix/ErrnoText.h"
#include "support/Files.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using testkit::contentsOf;
using testkit::modeOf;
using testkit::writeFile;

// The record read; a failure is reported and reads as absent.
template <typename T>
std::optional<T> ok(const std::expected<std::optional<T>, StoreError>& result) {
    // On failure the description is logged and nullopt returned, so the caller's comparison fails
    // too instead of reading an error as a value.
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().description().toStdString());
    return result.value_or(std::nullopt);
}

// One extension of 600 gives the list a value, so a round trip checks it as well as the two times.
const Session session{runtime::wallTime(1800000000), runtime::wallTime(1800014400), {600}};

class StoreTest : public ::testing::Test {
protected:
    // m_root is declared before m_store, so it is built first and its path exists when the store's
    // paths are made from it.
    StoreTest()
        : m_store(Paths{m_root.filePath("Application Support/Wyndlark"), m_root.filePath("Logs"),
                        m_root.filePath("LaunchAgents"), m_root.filePath("Wyndlark.app")}) {}

    [[nodiscard]] QString file(const char* name) const {
        return m_store.location(QString::fromLatin1(name));
    }
    [[nodiscard]] QStringList entries() const {
        // Hidden and system entries are listed so a leftover ".name.tmp-" file is caught; sorting
        // by name keeps comparisons stable.
        return QDir(m_store.paths().appSupport)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    void makeAppSupport() const { ASSERT_TRUE(QDir().mkpath(m_store.paths().appSupport)); }

    QTemporaryDir m_root;
    Store m_store;
};

TEST_F(StoreTest, WritesIntoAMissingDirectoryOwnerOnlyAndLeavesNoTemporaryFile) {
    const QString path = file("session.json");
    // The directory does not exist yet; the write creates it with mode 0700 and the file with
    // 0600.
    ASSERT_TRUE(m_store.write(session, path).has_value());
    EXPECT_EQ(modeOf(m_store.paths().appSupport), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(entries(), QStringList{"session.json"});
    EXPECT_EQ(ok(m_store.loadSession()), std::optional<Session>(session));

    // Replacing keeps it owner-only and leaves nothing beside it.
    auto extended = session;
    extended.extensions.push_back(1800);
    ASSERT_TRUE(m_store.write(extended, path).has_value());
    EXPECT_EQ(entries(), QStringList{"session.json"});
    EXPECT_EQ(ok(m_store.loadSession()), std::optional<Session>(extended));
    // Pretty-printed with sorted keys.
    const QByteArray text = contentsOf(path);
    // Four-space indentation and keys in sorted order: endsAt, extensions, startedAt.
    EXPECT_TRUE(text.contains("\n    \"endsAt\": \"2027-01-15T12:00:00Z\",\n")) << text.data();
    EXPECT_LT(text.indexOf("endsAt"), text.indexOf("extensions"));
    EXPECT_LT(text.indexOf("extensions"), text.indexOf("startedAt"));
}

TEST_F(StoreTest, AFailedWriteLeavesTheOldFileIntact) {
    makeAppSupport();
    // The final rename fails: a non-empty directory holds the name.
    const QString blocked = file("state.json");
    // A directory with contents cannot be replaced by rename, so the failure comes only at the
    // last step, after the temporary file was written.
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    const auto renamed = m_store.write(RuntimeState::clean(), blocked);
    ASSERT_FALSE(renamed.has_value());
    const auto* rename = renamed.error().as<StoreError::Rename>();
    ASSERT_NE(rename, nullptr) << renamed.error().description().toStdString();
    EXPECT_EQ(rename->to, blocked);
    // The temporary file sits beside the target, named with a leading dot, ".tmp-" and an
    // uppercase UUID.
    EXPECT_TRUE(rename->from.startsWith(m_store.paths().appSupport + "/.state.json.tmp-"));
    const QString uuid = rename->from.section("tmp-", 1);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(uuid)
                    .hasMatch())
        << uuid.toStdString();
    EXPECT_EQ(renamed.error().description(),
              "rename " + rename->from + " -> " + blocked +
                  " failed: " + runtime::posix::errnoText(rename->errorNumber));
    // Only the blocking directory remains: the temporary file is gone after the failed rename.
    EXPECT_EQ(entries(), QStringList{"state.json"});

    // The temporary file cannot be created (its name is too long while the final one is not).
    const QString longName = QString(240, QLatin1Char('c')) + ".json";
    const QString old = file(longName.toLatin1().constData());
    writeFile(old, "old content");
    const auto created = m_store.write(Config(), old);
    ASSERT_FALSE(created.has_value());
    ASSERT_TRUE(created.error().is<OwnerOnlyError>())
        << created.error().description().toStdString();
    EXPECT_EQ(created.error().as<OwnerOnlyError>()->errorNumber(), ENAMETOOLONG);
    // Creation failed before any rename, so the old file keeps its content.
    EXPECT_EQ(contentsOf(old), "old content");

    // A record that cannot be encoded touches nothing.
    RuntimeState unwritable;
    // Infinity cannot be encoded, so the write fails before any file is created or replaced.
    unwritable.savedDisplayBrightness = std::numeric_limits<float>::infinity();
    const QString state = file("other.json");
    writeFile(state, "{}");
    const auto encoded = m_store.write(unwritable, state);
    ASSERT_FALSE(encoded.has_value());
    EXPECT_TRUE(encoded.error().is<EncodingError>());
    EXPECT_EQ(contentsOf(state), "{}");
    // Three entries, none of them temporary: every failed write left only what was there before.
    EXPECT_EQ(entries(), (QStringList{longName, "other.json", "state.json"}));
}

TEST_F(StoreTest, ReadsNothingAsAbsentAndRefusesWhatIsNotARegularFile) {
    // A missing file, even in a missing directory, reads as success with no record.
    EXPECT_EQ(ok(m_store.read<Config>(file("config.json"))), std::optional<Config>());
    EXPECT_EQ(ok(m_store.loadState()), std::optional<RuntimeState>());
    EXPECT_EQ(ok(m_store.loadSession()), std::optional<Session>());

    makeAppSupport();
    const QString dangling = file("state.json");
    // A dangling link also reads as absent rather than as an error.
    ASSERT_EQ(::symlink("nowhere.json", QFile::encodeName(dangling).constData()), 0);
    EXPECT_EQ(ok(m_store.loadState()), std::optional<RuntimeState>());

    const QString directory = file("session.json");
    ASSERT_TRUE(QDir().mkpath(directory));
    ::chmod(QFile::encodeName(directory).constData(), 0755);
    const auto read = m_store.loadSession();
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().is<StoreError::NotRegularFile>());
    EXPECT_EQ(read.error().description(), directory + " is not a regular file; it was not opened");
    EXPECT_EQ(modeOf(directory), 0755u); // never narrowed

    // A FIFO is refused before it is opened, so the read cannot hang on it.
    const QString fifo = file("config.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto fromFifo = m_store.read<Config>(fifo);
    ASSERT_FALSE(fromFifo.has_value());
    EXPECT_TRUE(fromFifo.error().is<StoreError::NotRegularFile>());

    // A link to a regular file is followed.
    const QString target = file("real.json");
    writeFile(target, R"({"pid": 1, "command": "c", "since": "2027-01-15T08:00:00Z"})");
    const QString link = file("unfinished-command.json");
    ASSERT_EQ(::symlink("real.json", QFile::encodeName(link).constData()), 0);
    const auto followed = m_store.read<UnfinishedCommandRecord>(link);
    ASSERT_TRUE(followed.has_value() && followed->has_value());
    EXPECT_EQ((*followed)->pid, 1);
}

TEST_F(StoreTest, NarrowsAWideFileBeforeReadingIt) {
    makeAppSupport();
    const QString path = file("config.json");
    // 0644 lets group and others read; the read removes those bits, and the unknown key is
    // ignored.
    writeFile(path, R"({"endFloor": 7, "somethingNew": true})", 0644);
    const auto config = m_store.read<Config>(path);
    ASSERT_TRUE(config.has_value() && config->has_value());
    EXPECT_EQ((*config)->endFloor, 7);
    EXPECT_EQ(modeOf(path), 0600u);
    // 0400 is already narrower than 0600, so it is kept rather than widened to owner write.
    writeFile(path, "{}", 0400);
    ASSERT_TRUE(m_store.read<Config>(path).has_value());
    EXPECT_EQ(modeOf(path), 0400u); // bits are only ever removed
}

TEST_F(StoreTest, DecodingFailuresBecomeCorruptOrUnreadableAndLeaveTheFile) {
    makeAppSupport();
    // The same decoding failure is Corrupt for state.json and Unreadable for session.json, each
    // with its own description; neither file is touched.
    writeFile(file("state.json"), "[]");
    const auto state = m_store.loadState();
    ASSERT_FALSE(state.has_value());
    const auto* corrupt = state.error().as<StoreError::Corrupt>();
    ASSERT_NE(corrupt, nullptr);
    EXPECT_EQ(corrupt->file, file("state.json"));
    EXPECT_EQ(state.error().description(),
              file("state.json") + " could not be decoded (expected RuntimeState); it was left in "
                                   "place");
    EXPECT_EQ(contentsOf(file("state.json")), "[]");

    writeFile(file("session.json"), "[]");
    const auto unreadable = m_store.loadSession();
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_TRUE(unreadable.error().is<StoreError::Unreadable>());
    EXPECT_EQ(unreadable.error().description(),
              file("session.json") + " could not be decoded (expected Session)");

    writeFile(file("session.json"),
              R"({"startedAt": "yesterday", "endsAt": "2027-01-15T12:00:00Z", "extensions": []})");
    // detail holds the brief form of the decoder's error; a dataCorrupted message stays as the
    // decoder wrote it.
    EXPECT_EQ(m_store.loadSession().error().as<StoreError::Unreadable>()->detail,
              "startedAt: yesterday is not a date in the form 2027-01-15T08:00:00Z or "
              "2027-01-15T10:00:00+02:00");
    writeFile(file("state.json"), "not json");
    EXPECT_TRUE(m_store.loadState().error().as<StoreError::Corrupt>()->detail.startsWith(
        "The given data was not valid JSON"));

    // Other files pass the decoder's error through unchanged.
    writeFile(file("unfinished-command.json"), R"({"pid": 1, "command": "c"})");
    const auto record = m_store.read<UnfinishedCommandRecord>(file("unfinished-command.json"));
    ASSERT_FALSE(record.has_value());
    ASSERT_TRUE(record.error().is<DecodingError>());
    // "since" is the one required key missing, so the passed-through error names it.
    EXPECT_EQ(record.error().as<DecodingError>()->key(), "since");
}

TEST(StoreBrief, ShortensEachKindOfDecodingError) {
    // brief keeps the dotted path and shortens each kind to "expected", "missing" or "missing
    // key"; dataCorrupted keeps its own text.
    const std::vector<std::pair<DecodingError, QString>> cases = {
        {DecodingError::typeMismatch({"savedAudioOutputs", "0", "volume"}, "Float", "a string"),
         "savedAudioOutputs.0.volume: expected Float"},
        {DecodingError::typeMismatch({}, "RuntimeState", "an array"), "expected RuntimeState"},
        {DecodingError::valueNotFound({"pid"}, "Int32"), "pid: missing Int32"},
        {DecodingError::keyNotFound({}, "extensions"), "missing key extensions"},
        {DecodingError::keyNotFound({"identity"}, "bootSession"),
         "identity: missing key bootSession"},
        {DecodingError::dataCorrupted({"since"}, "x is not a date"), "since: x is not a date"},
        {DecodingError::dataCorrupted({}, "The given data was not valid JSON."),
         "The given data was not valid JSON."},
    };
    for (const auto& [error, brief] : cases) {
        EXPECT_EQ(Store::brief(error), brief);
    }
}

TEST(StoreErrorText, DescribesEachCaseWordForWord) {
    // The rename text ends with the system's wording for the errno value.
    EXPECT_EQ(StoreError(StoreError::Rename{"/a/.s.tmp-X", "/a/s", ENOSPC}).description(),
              "rename /a/.s.tmp-X -> /a/s failed: No space left on device");
    EXPECT_EQ(StoreError(StoreError::Corrupt{"/a/state.json", "expected Bool"}).description(),
              "/a/state.json could not be decoded (expected Bool); it was left in place");
    EXPECT_EQ(
        StoreError(StoreError::Unreadable{"/a/session.json", "missing key endsAt"}).description(),
        "/a/session.json could not be decoded (missing key endsAt)");
    EXPECT_EQ(StoreError(StoreError::NotRegularFile{"/a/config.json"}).description(),
              "/a/config.json is not a regular file; it was not opened");
}

TEST_F(StoreTest, MovesAnUnreadableFileAsideUnderAFreeDatedName) {
    makeAppSupport();
    const auto now = runtime::wallTime(1800000000.9);
    // The stamp drops the fraction of a second and is written in compact UTC form.
    EXPECT_EQ(Store::stamp(now), "20270115T080000Z");
    for (const char* name : {"session.json", "config.json"}) {
        SCOPED_TRACE(name);
        QStringList moved;
        // Three moves at the same instant: the first takes the plain dated name, later ones append
        // -1 and -2 rather than overwrite.
        for (int i = 0; i < 3; ++i) {
            writeFile(file(name), QByteArray::number(i));
            const auto target = m_store.moveAsideUnreadable(QString::fromLatin1(name), now);
            ASSERT_TRUE(target.has_value()) << target.error().description().toStdString();
            moved.append(QFileInfo(*target).fileName());
            EXPECT_EQ(contentsOf(*target), QByteArray::number(i));
        }
        const QString base = QString::fromLatin1(name) + ".unreadable-20270115T080000Z";
        EXPECT_EQ(moved, (QStringList{base, base + "-1", base + "-2"}));
        EXPECT_FALSE(QFileInfo::exists(file(name)));

        // With the source gone, moving aside fails with a FileSystem error rather than succeeding
        // on nothing.
        const auto nothing = m_store.moveAsideUnreadable(QString::fromLatin1(name), now);
        ASSERT_FALSE(nothing.has_value());
        EXPECT_TRUE(nothing.error().is<StoreError::FileSystem>());
    }
    // Three moved files for each of the two names.
    EXPECT_EQ(entries().size(), 6);
}

TEST_F(StoreTest, RemovesAFileOrNothing) {
    makeAppSupport();
    const QString path = file("unfinished-command.json");
    // Removing a file that does not exist, or one under a missing directory, still succeeds.
    EXPECT_TRUE(m_store.remove(path).has_value());
    writeFile(path, "{}");
    EXPECT_TRUE(m_store.remove(path).has_value());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(m_store.remove(file("missing/deeper.json")).has_value());
}

} // namespace
} // namespace wyndlark
