/*
 * Tests how SessionCore puts back journaled audio volumes and App Nap preferences, using a
 * SessionHarness with fake devices, a fake clock and a log. Each test builds the harness from a
 * RuntimeState journal and sets the fakes. It then drives a restore, either inside harness.run,
 * where the callback receives a held RecoveryLock, or through the outputDevicesChanged and
 * stopWaitingFor coroutines finished directly. Finally it checks the volumes applied, the journal
 * on disk, the published state and the log lines. Retry timing is checked by advancing the fake
 * clock and pumping events until a condition holds.
 */
#include "support/SessionHarness.h"

#include <QFile>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::FakeAudio;
using testkit::finish;
using testkit::pumpUntil;
using testkit::SessionHarness;

// Two saved outputs with different volumes and save ids, so the applied entry and the journal
// entry left over show which one was restored.
const SavedAudioOutput kSpeakers{"speakers", "Speakers", 0.7f, false, "save-1"};
const SavedAudioOutput kHeadphones{"headphones", "Headphones", 0.4f, false, "save-2"};

// Every other RuntimeState field keeps its default, so a journal whose outputs were all restored
// compares equal to RuntimeState{}.
RuntimeState saving(std::vector<SavedAudioOutput> outputs) {
    RuntimeState journal;
    journal.savedAudioOutputs = std::move(outputs);
    return journal;
}

// Adds the output to the fake devices at volume 0, muted unless told otherwise. A device found
// unmuted is treated as changed since the lid close, so the default keeps the restore path open.
void connect(SessionHarness& harness, const SavedAudioOutput& output, bool muted = true) {
    harness.audio.devices.insert(output.deviceUID, {output.deviceUID, output.name, 0.0f, muted});
}

// Runs restoreInJournal as a "lid open" run under the recovery lock. EXPECT_TRUE checks that the
// run reported success.
void restore(SessionHarness& harness) {
    EXPECT_TRUE(
        harness.run<void>("lid open", std::nullopt, [&](RecoveryLock::Held) -> QCoro::Task<void> {
            harness.core->audio.restoreInJournal(false);
            co_return;
        }));
}

// A saved output gets its own volume back; one whose device is gone waits, journaled, without a
// failure or a retry, and is said to be missing once per disappearance. It is restored when it
// reconnects, unless the lid may still be closed over a session.
TEST(AudioRestore, AMissingOutputWaitsQuietlyAndIsRestoredWhenItReconnectsWithTheLidOpen) {
    SessionHarness harness;
    harness.build(saving({kSpeakers, kHeadphones}));
    connect(harness, kSpeakers);
    const QString missing = "audio: Headphones, muted at lid close, is not connected; its saved "
                            "volume stays in the journal until it reconnects, and no other output "
                            "is touched";

    // Restoring twice shows that the missing-output line is logged once per disappearance, not
    // once per call. It also shows that Speakers is written only once.
    restore(harness);
    restore(harness);

    EXPECT_EQ(harness.audio.applied, (std::vector<FakeAudio::Applied>{{0.7f, false, "speakers"}}));
    // The restored entry leaves the journal on disk, while the missing one stays with its save id
    // intact.
    EXPECT_EQ(harness.journalOnDisk().savedAudioOutputs, std::vector{kHeadphones});
    EXPECT_EQ(harness.core->published.audioDevicesNotConnected(), QSet<QString>{"headphones"});
    EXPECT_EQ(harness.log.infos(),
              (QStringList{"audio restored on Speakers (volume 0.7, muted false)", missing}));
    EXPECT_FALSE(harness.core->audio.isRetryScheduled());
    EXPECT_EQ(harness.core->published.failCount(), 0);

    connect(harness, kHeadphones);
    // A published session together with a closed lid means a lid close may be in effect, so the
    // device change must defer instead of restoring.
    harness.core->published.setSession(Session{harness.clock.now(), harness.clock.now(), {}});
    harness.lidClosed = true;
    harness.log.clear();
    finish(harness.core->audio.outputDevicesChanged());
    EXPECT_EQ(harness.log.infos(),
              QStringList{"audio: output device change while a lid close may be in effect; the "
                          "saved volumes wait for the lid open"});
    EXPECT_EQ(harness.audio.applied.size(), 1u);

    // With the lid open, the same device change restores Headphones. The journal then returns to
    // its default and the not-connected set empties.
    harness.lidClosed = false;
    finish(harness.core->audio.outputDevicesChanged());
    EXPECT_EQ(harness.audio.applied.back(), (FakeAudio::Applied{0.4f, false, "headphones"}));
    EXPECT_EQ(harness.journalOnDisk(), RuntimeState{});
    EXPECT_TRUE(harness.core->published.audioDevicesNotConnected().isEmpty());
}

// A device left unmuted means it was changed since the lid close, so nothing is written and the
// saved 0.7 is dropped. A journal holding only savedOutputVolume restores onto the default output
// and applies with no device UID. The volume comes back while the device stays muted.
TEST(AudioRestore, AnOutputUnmutedSinceIsLeftAsSetAndTheDefaultOutputTakesWhatIsMissingFromIt) {
    struct Case {
        const char* name;
        RuntimeState journal;
        std::vector<FakeAudio::Applied> applied;
        QString line;
    };
    RuntimeState volumeOnly;
    volumeOnly.savedOutputVolume = 0.5f;
    const std::vector<Case> cases = {
        {"unmuted since the lid close",
         saving({kSpeakers}),
         {},
         "audio: Speakers was unmuted after the lid close; left at volume 0.2, the saved volume "
         "0.7 is dropped"},
        {"the default output's volume alone",
         volumeOnly,
         {{0.5f, true, std::nullopt}},
         "audio restored on the default output (volume 0.5, muted true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(c.journal);
        harness.audio.defaultUID = "speakers";
        // The device is muted only in the case that expects a write. The same setup therefore
        // drives both outcomes: unmuted skips, muted restores.
        harness.audio.devices.insert("speakers",
                                     {"speakers", "Speakers", 0.2f, !c.applied.empty()});

        restore(harness);

        EXPECT_EQ(harness.audio.applied, c.applied);
        EXPECT_EQ(harness.log.infos(), QStringList{c.line});
        // Both outcomes consume the journal entry; neither leaves anything to retry.
        EXPECT_EQ(harness.journalOnDisk(), RuntimeState{});
    }
}

// A restore that fails is retried every 30 s, at most ten times, then left for the next device
// change, lid open, end or launch; one that succeeds withdraws the failure it had shown.
TEST(AudioRestore, AFailingRestoreIsRetriedTenTimesThirtySecondsApartThenLeft) {
    struct Case {
        const char* name;
        int failingRetries;
    };
    // Ten failing retries exhausts the series; two failing retries let the third succeed.
    for (const Case& c : {Case{"fails on", 10}, Case{"recovers at the third retry", 2}}) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(saving({kSpeakers}));
        harness.lidClosed = false;
        connect(harness, kSpeakers);
        // Every set-volume call fails with OSStatus -1 until the failure is reset.
        harness.audio.failure = AudioControlError{"set volume", -1};
        const QString failure = "could not restore audio on Speakers: set volume failed (OSStatus "
                                "-1); kept in the journal to retry";

        restore(harness);
        EXPECT_EQ(harness.core->published.lastError(), failure);
        const auto retries = [&] {
            return harness.log.infos().count("retrying the restore of saved output volume");
        };
        for (int retry = 1; retry <= 10; ++retry) {
            SCOPED_TRACE(retry);
            // At 29.9 s after the previous attempt no new retry has run, which pins the 30 s
            // interval.
            harness.clock.advance(runtime::Seconds(29.9));
            EXPECT_EQ(retries(), retry - 1);
            // Clearing the failure before the 30 s mark makes this retry the first to succeed.
            if (retry > c.failingRetries) {
                harness.audio.failure.reset();
            }
            harness.clock.advance(runtime::Seconds(0.1));
            // Each retry ends in a failure recorded again, or in the journal cleared.
            ASSERT_TRUE(pumpUntil([&] {
                return harness.core->published.failCount() == retry + 1 ||
                       harness.core->published.state().savedAudioOutputs.empty();
            }));
            EXPECT_EQ(retries(), retry);
            if (retry > c.failingRetries) {
                break;
            }
        }
        // Five more minutes with no further retry shows the series has stopped, after the tenth
        // failure or after the success.
        harness.clock.advance(runtime::Seconds(300));
        pumpUntil([] { return false; }, std::chrono::milliseconds(20));

        const bool recovered = c.failingRetries < 10;
        // Failing case: 10 retries (10 + 1 − 1). Recovering case: 3 retries, two failures and the
        // success (2 + 1).
        EXPECT_EQ(retries(), c.failingRetries + 1 - (recovered ? 0 : 1));
        // One failure for the first restore plus one per failing retry: 11 or 3. The success adds
        // none.
        EXPECT_EQ(harness.core->published.failCount(), c.failingRetries + 1);
        // A success withdraws the published error, and warning() always mirrors lastError.
        EXPECT_EQ(harness.core->published.lastError(),
                  recovered ? std::nullopt : std::optional(failure));
        EXPECT_EQ(harness.core->audio.warning(), harness.core->published.lastError());
        // The give-up error is logged only once the tenth retry has failed.
        EXPECT_EQ(harness.log.errors().count("audio: saved output volume still not checked or "
                                             "restored after 10 retries; any saved volume stays in "
                                             "the journal, and the next device change, lid open, "
                                             "session end or launch tries again"),
                  recovered ? 0 : 1);
        EXPECT_EQ(harness.journalOnDisk().savedAudioOutputs,
                  recovered ? std::vector<SavedAudioOutput>{} : std::vector{kSpeakers});
        if (!recovered) {
            EXPECT_FALSE(harness.core->audio.isRetryScheduled());
            // After giving up, a fresh restore fails again and starts a new series, with
            // retriesLeft back at 9 and a retry scheduled.
            restore(harness);
            EXPECT_TRUE(harness.core->audio.isRetryScheduled()) << "a fresh restore starts over";
            EXPECT_EQ(harness.core->audio.retriesLeft(), 9);
        }
    }
}

// A device change that finds the lock busy shows why and starts a fresh series of retries.
TEST(AudioRestore, ADeviceChangeRefusedForABusyLockStartsAFreshSeriesOfRetries) {
    SessionHarness harness;
    harness.build(saving({kSpeakers}));
    harness.lidClosed = false;
    connect(harness, kSpeakers);
    // takeLock holds the recovery lock from elsewhere, so the device change cannot take it.
    auto other = harness.takeLock();
    ASSERT_TRUE(other);

    bool done = false;
    auto changing = testkit::markFinished(harness.core->audio.outputDevicesChanged(), done);
    // Waits until the change has set a timer on the fake clock. Advancing 10.1 s fires that timer,
    // after which the change finishes without the lock.
    ASSERT_TRUE(pumpUntil([&] { return harness.clock.pendingCount() > 0; }));
    harness.clock.advance(runtime::Seconds(10.1));
    ASSERT_TRUE(pumpUntil([&] { return done; }));

    ASSERT_TRUE(harness.core->published.lastError());
    EXPECT_TRUE(harness.core->published.lastError()->startsWith(
        "output device change skipped, nothing changed: "));
    EXPECT_EQ(harness.core->audio.warning(), harness.core->published.lastError());
    // The refusal starts a fresh series of retries, so 9 are left with one already scheduled.
    EXPECT_EQ(harness.core->audio.retriesLeft(), 9);
    EXPECT_TRUE(harness.core->audio.isRetryScheduled());

    // Once the lock is free, the retry due 30 s later restores Speakers, clears the journal and
    // withdraws the warning.
    other->release();
    harness.clock.advance(runtime::Seconds(30));
    ASSERT_TRUE(pumpUntil([&] { return harness.journalOnDisk().savedAudioOutputs.empty(); }));
    EXPECT_EQ(harness.core->published.lastError(), std::nullopt) << "the warning is withdrawn";
}

// Whether the muted outputs must wait for the lid to open.
TEST(AudioRestore, ALidCloseMayBeInEffectUnlessTheLidIsOpenOrNoSessionCanBeRunning) {
    // lidClosed left unset means the lid state is unknown, which counts as possibly closed.
    // sessionFile is written to disk only when given.
    struct Case {
        const char* name;
        std::optional<bool> lidClosed;
        bool session;
        std::optional<QByteArray> sessionFile;
        bool inEffect;
    };
    const QByteArray later = R"({"endsAt":"2030-01-01T00:00:00Z","extensions":[],)"
                             R"("startedAt":"2029-01-01T00:00:00Z"})";
    const QByteArray earlier = R"({"endsAt":"2000-01-01T01:00:00Z","extensions":[],)"
                               R"("startedAt":"2000-01-01T00:00:00Z"})";
    // With a published session only the lid matters. Without one, session.json decides: an
    // unreadable file counts as a session possibly running, and the two readable files differ only
    // in their times.
    const std::vector<Case> cases = {
        {"lid open during a session", false, true, {}, false},
        {"lid unknown during a session", std::nullopt, true, {}, true},
        {"lid closed, no session anywhere", true, false, {}, false},
        {"session.json unreadable", true, false, "{not json", true},
        {"session.json ends later", true, false, later, true},
        {"session.json ended earlier", true, false, earlier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build();
        harness.lidClosed = c.lidClosed;
        if (c.session) {
            harness.core->published.setSession(
                Session{harness.clock.now(), harness.clock.now(), {}});
        }
        if (c.sessionFile) {
            // The QFile is closed when the if block ends, so its contents are on disk before
            // lidCloseMayBeInEffect reads the store's session file.
            QFile file(harness.file(Store::sessionFileName));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.sessionFile);
        }
        EXPECT_EQ(harness.core->audio.lidCloseMayBeInEffect(), c.inEffect);
    }
}

TEST(AudioRestore, StoppingTheWaitDropsOnlyTheSaveOfADeviceStillMissing) {
    // Same device as kHeadphones but with a different volume, mute and save id. A request carrying
    // it does not match the journaled save.
    const SavedAudioOutput laterSave{"headphones", "Headphones", 0.9f, true, "save-3"};
    struct Case {
        const char* name;
        SavedAudioOutput asked;
        bool reconnected;
        bool dropped;
        QString line;
    };
    const std::vector<Case> cases = {
        {"still missing", kHeadphones, false, true,
         "audio: stopped waiting for Headphones as asked; its saved volume 0.4 and mute false are "
         "dropped, and it stays muted"},
        {"connected again", kHeadphones, true, false,
         "audio: stop waiting for Headphones not done: it is connected again, so its saved volume "
         "stays and is restored as usual"},
        {"asked for an earlier save", laterSave, false, false,
         "audio: stop waiting for Headphones not done: the menu item was for an earlier save, "
         "already restored or dropped; the save from a later lid close stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(saving({kHeadphones}));
        // Marks the device as not connected, the state a restore leaves for a missing output.
        harness.core->published.setAudioDevicesNotConnected({"headphones"});
        if (c.reconnected) {
            connect(harness, kHeadphones);
        }

        finish(harness.core->audio.stopWaitingFor(c.asked));

        EXPECT_EQ(harness.log.infos(), QStringList{c.line});
        EXPECT_EQ(harness.journalOnDisk().savedAudioOutputs,
                  c.dropped ? std::vector<SavedAudioOutput>{} : std::vector{kHeadphones});
        // The not-connected mark is cleared when the save is dropped or the device is back, and
        // stays only for a request that does not match the journaled save.
        EXPECT_EQ(harness.core->published.audioDevicesNotConnected().isEmpty(),
                  c.dropped || c.reconnected);
        // stopWaitingFor never applies a volume, even when the device is connected again.
        EXPECT_TRUE(harness.audio.applied.empty()) << "nothing is restored by itself";
    }
}

// An override leaves the journal only once the app's preference was written back; an app that
// had none gets none again.
TEST(AppNapRestore, AnOverrideLeavesTheJournalOnlyOnceItsPreferenceIsBack) {
    SessionHarness harness;
    RuntimeState journal;
    // nullopt records that the app had no preference before the override; false is the prior value
    // to write back.
    journal.appNapOverrides = {{"com.example.editor", std::nullopt},
                               {"com.example.locked", false},
                               {"com.example.browser", false}};
    harness.build(journal);
    harness.appNap.preferences = {
        {"com.example.editor", true}, {"com.example.locked", true}, {"com.example.browser", true}};
    // This app's preference cannot be written, so its override must stay journaled.
    harness.appNap.unwritable = {"com.example.locked"};

    ASSERT_TRUE(
        harness.run<void>("end", std::nullopt, [&](RecoveryLock::Held) -> QCoro::Task<void> {
            harness.core->appNap.restoreInJournal();
            co_return;
        }));

    // An app with no prior preference has the key removed, not set to a value.
    EXPECT_FALSE(harness.appNap.preferences.contains("com.example.editor"));
    EXPECT_EQ(harness.appNap.preferences.value("com.example.browser"), false);
    // Only the override that could not be written stays on disk. The other two count toward the "2
    // app(s)" line, and the failure is published.
    EXPECT_EQ(harness.journalOnDisk().appNapOverrides,
              (std::vector<AppNapOverride>{{"com.example.locked", false}}));
    EXPECT_EQ(harness.core->published.lastError(),
              "could not restore App Nap for com.example.locked: NSAppSleepDisabled for "
              "com.example.locked could not be written; kept in the journal to retry");
    EXPECT_EQ(harness.log.infos(), QStringList{"app nap restored for 2 app(s)"});
}

} // namespace
} // namespace wyndlark
