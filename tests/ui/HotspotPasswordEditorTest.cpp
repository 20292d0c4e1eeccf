/*
 * Tests the editor that loads, rechecks, saves and fills the hotspot password against a fake
 * secret store. The store's reads and writes can be held closed, so a test can act while one is in
 * flight. The fixture builds the editor lazily. It feeds the editor the current network name
 * through a lambda over `m_ssid`, a location permission that counts requests, an optional settings
 * hub, and a fill callback that records each name asked and then waits on `m_known`. Tests pump
 * the event loop until the field reaches a state, then check the field, the store's counters and
 * what the hub recorded.
 */
#include "app/ui/settings/network/HotspotPasswordEditor.h"
#include "app/network/LocationPermission.h"
#include "runtime/Completion.h"
#include "support/EventLoop.h"
#include "support/FakeHotspotSecretStore.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ui/FakeSettingsHub.h"

#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using platform::LocationAuthorization;

// The notice shown for an Unreadable problem, taken from the problem itself so the expectations
// follow its wording.
const QString kUnreadable =
    *HotspotPasswordProblem(HotspotPasswordProblem::Unreadable{}).settingsNotice();

class HotspotPasswordEditorTest : public ::testing::Test {
protected:
    // The editor is built on the first call only. `hub` matters only on that call, so a test that
    // needs a hub must pass it to its first `editor` call.
    HotspotPasswordEditor& editor(SettingsHub* hub = nullptr) {
        if (!m_editor) {
            m_editor = std::make_unique<HotspotPasswordEditor>(HotspotPasswordEditor::Inputs{
                [this] { return m_ssid; }, m_store, m_location, hub,
                [this](QString ssid) -> QCoro::Task<std::optional<QString>> {
                    m_knownAsked << ssid;
                    auto waiting = m_known.wait();
                    std::optional<QString> found = co_await waiting;
                    co_return found;
                }});
        }
        return *m_editor;
    }
    // `field` reads `m_editor` directly, so it may only be used after `editor()` has created it.
    const HotspotPasswordField& field() { return m_editor->field(); }
    // The event loop runs until the field is in the state `done` asks for.
    static void pumpUntil(const std::function<bool()>& done) {
        // ASSERT_TRUE can only appear in a function returning void, hence this static void wrapper
        // around the test kit's pump.
        ASSERT_TRUE(testkit::pumpUntil(done));
    }

    QString m_ssid = "Home";
    testkit::FakeHotspotSecretStore m_store;
    int m_locationRequests = 0;
    // Authorization starts undetermined, and each request the editor makes is counted, letting
    // tests check whether a save asked for Location.
    LocationPermission m_location{LocationAuthorization::notDetermined,
                                  [this] { ++m_locationRequests; }};
    QStringList m_knownAsked;
    runtime::Completion<std::optional<QString>> m_known;
    std::unique_ptr<HotspotPasswordEditor> m_editor;
};

// A load fills the empty field but sets no `stored`, so the button still offers Save. The load
// path reads with a load and never peeks.
TEST_F(HotspotPasswordEditorTest, ALoadFillsTheEmptyFieldYetTheButtonStillReadsSave) {
    m_store.loadAnswer = QString("saved one");
    editor().loadPassword();
    pumpUntil([&] { return field().password == "saved one"; });
    EXPECT_EQ(field().notice, std::nullopt);
    EXPECT_EQ(field().buttonTitle(m_ssid), "Save") << "only a save of this view is stored";
    EXPECT_EQ(m_store.loads, 1);
    EXPECT_EQ(m_store.peeks, 0);
}

TEST_F(HotspotPasswordEditorTest, TypingBeforeTheLoadAnswersKeepsTheTextButTakesItsNotice) {
    // The store's read is held until after the user types. When the failing load then answers, its
    // notice is applied but the typed text is kept.
    m_store.reads.close();
    m_store.loadAnswer = std::unexpected(KeychainError{-25293});
    editor().loadPassword();
    pumpUntil([&] { return m_store.reads.waiting() == 1; });
    editor().setPassword("typed");
    m_store.reads.open();
    pumpUntil([&] { return field().notice == kUnreadable; });
    EXPECT_EQ(field().password, "typed");
}

// A save finishes while the load is held. The later load answer is then dropped whole, and the
// empty text makes the save a remove instead of a stored password.
TEST_F(HotspotPasswordEditorTest, ASaveWhileALoadIsInFlightDropsTheLoad) {
    m_store.reads.close();
    m_store.loadAnswer = std::unexpected(KeychainError{-25293});
    editor().loadPassword();
    pumpUntil([&] { return m_store.reads.waiting() == 1; });
    m_store.writeAnswer = HotspotPasswordChange{"Home", std::nullopt};
    editor().savePassword();
    pumpUntil([&] { return field().stored.has_value(); });
    const HotspotPasswordField saved = field();
    m_store.reads.open();
    pumpUntil([&] { return m_store.reads.waiting() == 0; });
    // Lets any queued continuation of the dropped load run before the field is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(field(), saved) << "neither the empty text nor the notice of the load";
    EXPECT_EQ(field().buttonTitle(m_ssid), "Saved");
    EXPECT_EQ(m_store.saved, QStringList{});
    EXPECT_EQ(m_store.removes, 1) << "the empty field deletes";
}

// The network changes while a load runs and the form rechecks: the load's own answer is for the
// old network, so the new one is read again (looking, not selecting) and fills the empty field;
// the notice is the recheck's.
TEST_F(HotspotPasswordEditorTest, ANetworkChangedDuringALoadIsReadAgainAndFillsTheEmptyField) {
    m_store.reads.close();
    m_store.loadAnswer = QString("home password");
    editor().loadPassword();
    pumpUntil([&] { return m_store.reads.waiting() == 1; });
    m_ssid = "Office";
    // The recheck for Office is issued while the load for Home is still held, so two reads wait at
    // once.
    m_store.peekAnswer = std::unexpected(KeychainError{-25308});
    editor().recheckPassword();
    pumpUntil([&] { return m_store.reads.waiting() == 2; });
    m_store.peekAnswer = QString("office password");
    m_store.reads.open();
    pumpUntil([&] { return field().password == "office password"; });
    EXPECT_EQ(m_store.loads, 1);
    // The load for Home answers after the network has become Office, which triggers a further peek
    // for Office; that peek's answer fills the still-empty field.
    EXPECT_EQ(m_store.peeks, 2) << "the recheck and the read again";
    EXPECT_EQ(field().notice, std::nullopt) << "the recheck's notice, taken when it answered";

    // With text in the field the late load is dropped whole.
    m_store.reads.close();
    editor().loadPassword();
    pumpUntil([&] { return m_store.reads.waiting() == 1; });
    editor().setPassword("typed");
    m_ssid = "Home";
    editor().recheckPassword();
    m_store.reads.open();
    pumpUntil([&] { return m_store.peeks == 3 && m_store.reads.waiting() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(field().password, "typed");
}

TEST_F(HotspotPasswordEditorTest, AReportOnTheConfiguredNetworkGivesItsNoticeWithoutTheKeychain) {
    testkit::FakeSettingsHub hub;
    // The surrounding whitespace shows the configured name is trimmed before it is matched against
    // the report's "Home".
    m_ssid = " Home\t";
    hub.systemStatus.setHotspotPasswordReport(
        HotspotPasswordReport{"Home", HotspotPasswordProblem::Unreadable{}});
    editor(&hub).recheckPassword();
    pumpUntil([&] { return field().notice == kUnreadable; });
    // A matching report settles the notice without any read of the store.
    EXPECT_EQ(m_store.peeks + m_store.loads, 0);

    // A report on another network is no verdict on this one: the entry is looked at instead.
    hub.systemStatus.setHotspotPasswordReport(
        HotspotPasswordReport{"Office", HotspotPasswordProblem::Unreadable{}});
    // Although the peek returns a password, a recheck only updates the notice, so this text must
    // never reach the field.
    m_store.peekAnswer = QString("never shown");
    editor().recheckPassword();
    pumpUntil([&] { return field().notice == std::nullopt; });
    EXPECT_EQ(m_store.peeks, 1);
    EXPECT_EQ(field().password, "") << "a recheck never fills";
}

// The write is held while the network name changes, so the finished save must be recorded for the
// network it was started on.
TEST_F(HotspotPasswordEditorTest, ASaveThatEndsAfterTheNameChangedRecordsTheOldNetwork) {
    testkit::FakeSettingsHub hub;
    m_store.writes.close();
    m_store.writeAnswer = HotspotPasswordChange{"Home", QString("Before")};
    editor(&hub).setPassword("pa\"ss\\wörd");
    editor().savePassword();
    // The second press arrives while the first save is still running and must be ignored, not
    // queued.
    editor().savePassword();
    EXPECT_EQ(field().buttonTitle(m_ssid), "Saving…");
    pumpUntil([&] { return m_store.writes.waiting() == 1; });
    m_ssid = "Office ";
    m_store.writes.open();
    // The save's network no longer matches the configured one, so its end triggers a peek for the
    // new name; pumping until that peek shows the save has finished.
    pumpUntil([&] { return m_store.peeks == 1; });
    EXPECT_EQ(m_store.saves, 1) << "a second press while saving is not queued";
    EXPECT_EQ(m_store.saved, QStringList{"pa\"ss\\wörd"});
    EXPECT_EQ(field().stored, (HotspotStored{"Home", "pa\"ss\\wörd", QString("Before")}));
    EXPECT_EQ(field().buttonTitle(m_ssid), "Save");
    // The hub receives the change for Home together with the name configured at the end, kept
    // untrimmed as "Office ".
    EXPECT_EQ(hub.passwordChanges,
              (std::vector<testkit::FakeSettingsHub::PasswordChange>{
                  {HotspotPasswordChange{"Home", QString("Before")}, "Office "}}));
    EXPECT_EQ(m_locationRequests, 1) << "the save asks for Location; the ignored press does not";
}

TEST_F(HotspotPasswordEditorTest, AFailedSaveShowsWhyAndLogsItWithoutThePassword) {
    testkit::LogCapture log;
    // With no network configured, the save still reaches the store and fails with the store's
    // error.
    m_ssid = "";
    m_store.writeAnswer = std::unexpected(KeychainError{-25299});
    editor().setPassword(" secret ");
    editor().savePassword();
    const QString reason = KeychainError{-25299}.description();
    pumpUntil([&] { return !field().saving; });
    EXPECT_EQ(field().notice, "Could not save the hotspot password: " + reason);
    EXPECT_EQ(field().stored, std::nullopt);
    EXPECT_EQ(m_store.saved, QStringList{" secret "}) << "the password is not trimmed";
    // The error is logged with the store's reason only; the loop below checks that no log line
    // carries the typed password.
    EXPECT_EQ(log.messages(LogLevel::error),
              QStringList{"could not save hotspot password: " + reason});
    for (const auto& line : log.lines()) {
        EXPECT_FALSE(line.message.contains("secret"));
    }
    EXPECT_EQ(m_locationRequests, 0) << "no network configured";
}

// Filling with a known password saves it even when it equals the text already typed. The edit
// count rises by exactly one.
TEST_F(HotspotPasswordEditorTest, AFillSavesWhatMacOSKeepsEvenWhenItIsTheTypedText) {
    m_store.writeAnswer = HotspotPasswordChange{"Home", std::nullopt};
    editor().setPassword("known");
    const qint64 edits = field().edits;
    editor().fillFromKeychain();
    // `readingKnown` stays true from the fill's start until the known-password answer arrives.
    EXPECT_TRUE(editor().readingKnown());
    pumpUntil([&] { return m_knownAsked.size() == 1; });
    m_known.set(QString("known"));
    pumpUntil([&] { return field().stored.has_value(); });
    EXPECT_FALSE(editor().readingKnown());
    EXPECT_EQ(m_store.saved, QStringList{"known"});
    EXPECT_EQ(field().edits, edits + 1) << "only the save counts";
    EXPECT_EQ(field().buttonTitle(m_ssid), "Saved");
}

TEST_F(HotspotPasswordEditorTest, AFillThatFindsNothingSaysSoAndOneForAnOldNetworkSaysNothing) {
    editor().fillFromKeychain();
    pumpUntil([&] { return m_knownAsked.size() == 1; });
    m_known.set(std::nullopt);
    pumpUntil([&] { return !editor().readingKnown(); });
    const QString none = "macOS has no saved password for this network, or the request was "
                         "declined. Type it in instead.";
    EXPECT_EQ(editor().knownNotice(), none);
    m_editor->loadPassword();
    // Starting a load does not hide the fill's notice, which `shownNotice` prefers over the
    // field's own.
    EXPECT_EQ(editor().shownNotice(), none) << "the fill's notice goes before the field's";
    // The field is already empty here, yet setting the same empty text still clears the fill's
    // notice.
    editor().setPassword("");
    EXPECT_EQ(editor().knownNotice(), std::nullopt) << "any set of the text clears it";

    // A fresh Completion is needed so the second fill waits for a new answer.
    m_known = {};
    editor().fillFromKeychain();
    pumpUntil([&] { return m_knownAsked.size() == 2; });
    // The network changes before the answer arrives, so the answer for Home is discarded: nothing
    // is saved, no notice is shown and the field stays empty.
    m_ssid = "Office";
    m_known.set(QString("home password"));
    pumpUntil([&] { return !editor().readingKnown(); });
    EXPECT_EQ(editor().knownNotice(), std::nullopt);
    EXPECT_EQ(m_store.saves, 0);
    EXPECT_EQ(field().password, "");
}

} // namespace
} // namespace wyndlark::ui
