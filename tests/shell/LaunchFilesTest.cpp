/*
 * Checks what LaunchFiles::read does at startup with config.json and state.json. Each case makes a
 * fresh Store under a temporary WYNDLARK_HOME, seeds a file, calls read with a recording notifier
 * and a log capture, and then checks four things: the returned config, journal and failures, the
 * log lines, any notification, and the bytes left on disk. Cases live in tables run in a loop, and
 * SCOPED_TRACE names the case that fails.
 */
#include "app/shell/composition/LaunchFiles.h"
#include "runtime/Text.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/RecordingNotifier.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::contentsOf;
using testkit::writeFile;

// A fresh application-support folder at `home`.
Store storeAt(const QString& home) {
    // Only WYNDLARK_HOME is set, so Paths resolves from it alone. The folders must be created, or
    // a case would fail on a missing folder rather than on the behaviour it tests.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("WYNDLARK_HOME"), home);
    const Paths paths = Paths::fromEnvironment(environment);
    EXPECT_TRUE(paths.createDirectories().has_value());
    return Store(paths);
}

// A failed encode fails the test but still returns empty bytes, so the caller's comparison runs
// and reports too.
QByteArray encoded(const Config& config) {
    auto bytes = Store::encode(config);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(QByteArray());
}

// A fixed time makes Store::stamp(kNow), and with it the dated name of a moved-aside config, known
// in advance.
const runtime::WallTime kNow = runtime::wallTime(1800000000);

// What the launch does with a readable config.json: it corrects and saves only what needs it.
TEST(LaunchFiles, AReadableConfigIsCorrectedAndSavedOnlyWhenItNeedsIt) {
    // A config from before the lid-close defaults were applied, with freeze-all on and mute off.
    // Both must flip, which gives the notice `both`.
    Config oldDefaults;
    oldDefaults.lidCloseDefaultsApplied = false;
    oldDefaults.freezeAllApps = true;
    oldDefaults.muteOnLidClose = false;
    // Not yet applied, but already holding the target values: the update is still logged and
    // saved, with no notice.
    Config nothingToChange = oldDefaults;
    nothingToChange.freezeAllApps = false;
    nothingToChange.muteOnLidClose = true;
    // The floor note is taken from normalizeFloors itself, so the expected log line follows its
    // wording. The "?" makes a missing note fail visibly.
    Config floorsOff;
    floorsOff.endFloor = 150;
    Config floorsCorrected = floorsOff;
    const QString floorNote = floorsCorrected.normalizeFloors().value_or("?");

    LidCloseDefaultsChange both;
    both.turnedOffFreezeAll = true;
    both.turnedOnMute = true;
    struct Case {
        const char* name;
        std::optional<Config> onDisk;
        QStringList infos;
        std::optional<LidCloseDefaultsChange> notice;
        bool written;
    };
    // First launch writes the defaults but logs nothing. Default bytes on disk need no correction,
    // so that file keeps its trailing spaces.
    const std::vector<Case> cases = {
        {"first launch", std::nullopt, {}, std::nullopt, true},
        {"both lid-close defaults changed",
         oldDefaults,
         {"config.json: lid-close update: " + both.changes() + "; saved"},
         both,
         true},
        {"the lid-close defaults already as they should be",
         nothingToChange,
         {"config.json: lid-close update: nothing to change; saved"},
         std::nullopt,
         true},
        {"nothing to correct", Config(), {}, std::nullopt, false},
        {"floors out of range",
         floorsOff,
         {"config.json: " + floorNote + "; saved"},
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const Store store = storeAt(home.path());
        const QString file = store.location("config.json");
        // Trailing white space tells a file left alone from one written again.
        const QByteArray onDisk = c.onDisk ? encoded(*c.onDisk) + "  " : QByteArray();
        if (c.onDisk) {
            writeFile(file, onDisk);
        }
        testkit::RecordingNotifier notifier;
        testkit::LogCapture log;

        const LaunchFiles files = LaunchFiles::read(store, notifier, kNow);

        EXPECT_EQ(log.infos(), c.infos);
        EXPECT_TRUE(log.errors().isEmpty());
        EXPECT_TRUE(files.failures.isEmpty());
        // Every config in this table is readable, so nothing is posted. The lid-close change
        // travels only as pendingLidCloseNotice and inside the config.
        EXPECT_TRUE(notifier.posted.empty());
        EXPECT_EQ(files.pendingLidCloseNotice, c.notice);
        EXPECT_EQ(files.config.lidCloseDefaultsNotice, c.notice);
        // Every case ends with the lid-close defaults in force, whether corrected here or already
        // so in Config().
        EXPECT_TRUE(files.config.lidCloseDefaultsApplied);
        EXPECT_FALSE(files.config.freezeAllApps);
        EXPECT_TRUE(files.config.muteOnLidClose);
        // A written file holds exactly the encoding of the returned config, without the seeded
        // trailing spaces. Otherwise it keeps the seeded bytes.
        EXPECT_EQ(contentsOf(file), c.written ? encoded(files.config) : onDisk);
    }
}

// A config.json that cannot be used is moved aside with its bytes, the user is told once, and
// the defaults are saved in its place; when it cannot be moved it stays as it was.
TEST(LaunchFiles, AnUnreadableConfigIsMovedAsideNotWrittenOver) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString detail;
        // Deep enough that config.json can be named but its dated name cannot.
        bool unmovable;
    };
    const std::vector<Case> cases = {
        {"garbage bytes", QByteArray("\x01\xff{not json", 11), "", false},
        {"wrong types", R"({"freezeAllApps": "yes"})", "freezeAllApps: expected Bool", false},
        {"a move that fails", R"({"freezeAllApps": "yes"})", "freezeAllApps: expected Bool", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        QString home = root.path();
        // The path grows by "/" plus up to 200 characters. For example, a 20-character root
        // reaches 4040 after twenty segments, then gains "/" plus 20 characters, ending at 4061.
        if (c.unmovable) {
            while (home.size() < 4060) {
                home += "/" + QString(std::min<qsizetype>(200, 4060 - home.size()), u'd');
            }
        }
        const Store store = storeAt(home);
        const QString file = store.location("config.json");
        writeFile(file, c.bytes);
        testkit::RecordingNotifier notifier;
        testkit::LogCapture log;

        const LaunchFiles files = LaunchFiles::read(store, notifier, kNow);

        // Each unreadable config gives exactly one failure and one notification.
        ASSERT_EQ(files.failures.size(), 1);
        const QString& failure = files.failures.front();
        EXPECT_TRUE(failure.startsWith("config.json unreadable (" + c.detail))
            << failure.toStdString();
        ASSERT_EQ(notifier.posted.size(), 1u);
        EXPECT_EQ(notifier.posted[0].title, "Settings file unreadable");
        // The defaults are used even when the bad file could not be moved.
        EXPECT_EQ(files.config, Config());
        // configKept is set only when the move failed and the original file was left in place.
        EXPECT_EQ(files.configKept, c.unmovable);
        const QString moved = file + ".unreadable-" + Store::stamp(kNow);
        if (c.unmovable) {
            EXPECT_TRUE(failure.contains("could not be moved aside: "));
            EXPECT_EQ(contentsOf(file), c.bytes);
            EXPECT_FALSE(QFileInfo::exists(moved));
        } else {
            EXPECT_TRUE(failure.endsWith("); moved to " + moved + "; using the defaults"));
            EXPECT_TRUE(notifier.posted[0].body.contains(moved));
            EXPECT_EQ(contentsOf(moved), c.bytes);
            // The defaults replace config.json only after its bytes were moved aside.
            EXPECT_EQ(contentsOf(file), encoded(Config()));
        }
    }
}

// An unreadable journal is reported and used as the clean one, and the file is left alone.
TEST(LaunchFiles, AnUnreadableJournalIsReportedAndLeftInPlace) {
    // state.json is the journal; this content does not decode.
    QTemporaryDir home;
    const Store store = storeAt(home.path());
    const QString file = store.location("state.json");
    writeFile(file, R"({"sleepDisabledByUs": 1})");
    testkit::RecordingNotifier notifier;

    const LaunchFiles files = LaunchFiles::read(store, notifier, kNow);

    ASSERT_EQ(files.failures.size(), 1);
    // Unlike the config failure, this message starts with the full path of the file.
    EXPECT_TRUE(files.failures[0].startsWith(file + " could not be decoded ("));
    EXPECT_TRUE(files.failures[0].endsWith("it is the only record of what a previous run "
                                           "changed."));
    EXPECT_EQ(files.journal, RuntimeState::clean());
    // The undecodable journal is not rewritten, as its failure message explains.
    EXPECT_EQ(contentsOf(file), R"({"sleepDisabledByUs": 1})");
}

} // namespace
} // namespace wyndlark
