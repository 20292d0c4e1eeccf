/*
 * Tests HelperRemovalModel and HelperRemovalRow against scripted fakes for the helper transport
 * and the login-item registration. remove() asks the daemon to revert held sleep only when the
 * item is registered as enabled. It unregisters only after a confirmed revert, then reads the
 * registration again and ends in Phase::Done with one sentence. A second remove() while one is
 * running returns at once. The row shows or hides its button from the registration and the phase,
 * shows the notice while a session is active and shows the outcome message. Each step is driven by
 * pumping the event loop until the watched result is reached.
 */
#include "app/ui/settings/HelperRemovalModel.h"
#include "app/ui/settings/HelperRemovalRow.h"
#include "app/ui/settings/SettingsNotice.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/ScriptedHelper.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using Phase = HelperRemovalModel::Phase;
using platform::ServiceManagementError;

// The message expected for every outcome where the helper ends up removed or was never there.
const QString kRemoved = QStringLiteral("The helper was removed. Sleep is back to normal.");

// Runs one removal to its end.
void removeNow(HelperRemovalModel& model) {
    // Starts a removal and pumps the event loop until markFinished reports the watched result
    // done. A failed ASSERT here ends only this helper, not the calling test.
    auto removing = model.remove();
    bool finished = false;
    auto watching = testkit::markFinished(std::move(removing), finished);
    ASSERT_TRUE(testkit::pumpUntil([&] { return finished; }));
}

class HelperRemovalTest : public ::testing::Test {
protected:
    // Each call builds a fresh model over the fixture's fakes. The aliasing shared_ptr constructor
    // shares ownership with the fake while exposing it as the interface, so the test can keep
    // scripting the fake's fields after the model is built.
    std::unique_ptr<HelperRemovalModel> model() {
        return std::make_unique<HelperRemovalModel>(
            std::shared_ptr<const HelperTransport>(m_transport, &*m_transport),
            std::shared_ptr<const LoginItemServicing>(m_registration, &*m_registration));
    }

    std::shared_ptr<testkit::ScriptedTransport> m_transport =
        std::make_shared<testkit::ScriptedTransport>();
    std::shared_ptr<testkit::ScriptedRegistration> m_registration =
        std::make_shared<testkit::ScriptedRegistration>();
};

// A missing reply means the daemon did not answer. The "refusal" field makes unregister fail with
// that error, and "after" is the status the registration reads after unregister. "calls" records
// what was sent to the daemon.
TEST_F(HelperRemovalTest, EachOutcomeReadsAsOneSentenceAndTheRegistrationIsReadAgain) {
    const ServiceManagementError refused{ServiceManagementError::Code::denied, "helper.plist",
                                         "the machine refuses"};
    const struct {
        const char* what;
        LoginItemStatus before;
        std::optional<HelperReply> reply;
        std::optional<ServiceManagementError> refusal;
        LoginItemStatus after;
        QString message;
        QStringList calls;
        bool registeredAfter;
    } cases[] = {
        {"confirmed",
         LoginItemStatus::Enabled{},
         HelperReply{0, ""},
         std::nullopt,
         LoginItemStatus::NotRegistered{},
         kRemoved,
         {"revertHeld"},
         false},
        {"approval: the daemon is never asked",
         LoginItemStatus::RequiresApproval{},
         std::nullopt,
         std::nullopt,
         LoginItemStatus::NotRegistered{},
         kRemoved,
         {},
         false},
        {"refused",
         LoginItemStatus::Enabled{},
         HelperReply{1, "pmset: not permitted"},
         std::nullopt,
         LoginItemStatus::Enabled{},
         "The helper could not put sleep back, so it stays installed: pmset: not permitted",
         {"revertHeld"},
         true},
        {"silent",
         LoginItemStatus::Enabled{},
         std::nullopt,
         std::nullopt,
         LoginItemStatus::Enabled{},
         "The helper did not answer, so nothing was removed.",
         {"revertHeld"},
         true},
        {"unregister refused",
         LoginItemStatus::Enabled{},
         HelperReply{0, ""},
         refused,
         LoginItemStatus::Enabled{},
         "Could not remove the helper: " + refused.description(),
         {"revertHeld"},
         true},
        {"nothing registered",
         LoginItemStatus::NotRegistered{},
         HelperReply{0, ""},
         std::nullopt,
         LoginItemStatus::NotRegistered{},
         kRemoved,
         {},
         false},
        {"not found",
         LoginItemStatus::NotFound{},
         HelperReply{0, ""},
         std::nullopt,
         LoginItemStatus::NotFound{},
         kRemoved,
         {},
         false},
        // Nothing was done, and the helper may still be there keeping sleep off.
        {"a state macOS did not explain",
         LoginItemStatus::Unknown{7},
         HelperReply{0, ""},
         std::nullopt,
         LoginItemStatus::Unknown{7},
         "Could not tell whether the helper is installed: macOS reports unknown status 7. "
         "Nothing was removed.",
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fakes outlive each iteration, so their recorded calls and scripted answers are reset
        // before every case.
        m_transport->calls.clear();
        m_transport->reply = c.reply;
        m_registration->current = c.before;
        m_registration->refusal = c.refusal;
        m_registration->afterUnregister = c.after;
        auto removal = model();
        removeNow(*removal);
        EXPECT_EQ(removal->phase(), Phase(Phase::Done{c.message}));
        EXPECT_EQ(m_transport->calls, c.calls);
        EXPECT_EQ(removal->registered(), c.registeredAfter);
    }
}

// The closed gate holds the first removal inside its daemon call, so a second press meets a
// removal that is still running.
TEST_F(HelperRemovalTest, ASecondPressWhileOneRunsDoesNothingAndThePhaseNeverReturnsToIdle) {
    auto removal = model();
    EXPECT_TRUE(removal->registered());
    EXPECT_EQ(removal->phase(), Phase(Phase::Idle{}));
    m_transport->gate.close();
    auto first = removal->remove();
    bool firstDone = false;
    auto watchingFirst = testkit::markFinished(std::move(first), firstDone);
    // Waiting until exactly one call is held proves the first removal has reached the daemon
    // before the phase is checked.
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_transport->gate.waiting() == 1; }));
    EXPECT_EQ(removal->phase(), Phase(Phase::Working{}));
    removeNow(*removal);
    // The gate still holds one call, so the second press sent nothing to the daemon.
    EXPECT_EQ(removal->phase(), Phase(Phase::Working{})) << "the second press returned at once";
    EXPECT_EQ(m_transport->gate.waiting(), 1);

    // With no reply scripted, the held call ends unanswered, which leads to the "did not answer"
    // outcome and no unregister.
    m_transport->reply.reset();
    m_transport->gate.open();
    ASSERT_TRUE(testkit::pumpUntil([&] { return firstDone; }));
    EXPECT_EQ(m_transport->calls, QStringList{"revertHeld"}) << "the daemon was asked once";
    EXPECT_EQ(removal->phase(),
              Phase(Phase::Done{"The helper did not answer, so nothing was removed."}));
    EXPECT_EQ(m_registration->unregisters, 0) << "an unconfirmed revert keeps the helper";

    // Removed in System Settings meanwhile: read again, the message stays.
    m_registration->current = LoginItemStatus::NotRegistered{};
    // readRegistration updates registered() from the fake's current status but leaves the Done
    // phase and its message in place.
    removal->readRegistration();
    EXPECT_FALSE(removal->registered());
    EXPECT_TRUE(removal->phase().is<Phase::Done>());
}

// What the row shows: whether it is there at all, the button's title and state, the session's
// notice and the message, each as a person sees it.
struct RowView {
    bool present;
    QString title;
    bool enabled;
    bool notice;
    QString message;
    // Defaulted equality lets whole views be compared with EXPECT_EQ, and the printer below makes
    // failures readable.
    bool operator==(const RowView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowView& view) {
    return out << (view.present ? "present" : "absent") << ", \"" << view.title.toStdString()
               << "\" " << (view.enabled ? "enabled" : "disabled")
               << (view.notice ? ", notice" : "") << ", \"" << view.message.toStdString() << "\"";
}

// Finds the row's push button, its direct-child label used for the message, and its
// SettingsNotice. isVisibleTo(&row) judges visibility within the row itself. A hidden message is
// reported as an empty string.
RowView viewOf(HelperRemovalRow& row) {
    auto* button = row.findChild<QPushButton*>();
    auto* message = row.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return {button->isVisibleTo(&row), button->text(), button->isEnabled(),
            row.findChild<SettingsNotice*>()->isVisibleTo(&row),
            message->isVisibleTo(&row) ? message->text() : QString()};
}

// The model starts with nothing registered, so the button is hidden and an active session shows no
// notice.
TEST_F(HelperRemovalTest, TheRowIsThereWhileRegisteredOrOnceStartedAndWaitsForTheSessionToEnd) {
    m_registration->current = LoginItemStatus::NotRegistered{};
    HelperRemovalRow row(model());
    row.show();
    EXPECT_EQ(viewOf(row), (RowView{false, "Remove helper", false, false, ""}));
    row.setSessionActive(true);
    EXPECT_EQ(viewOf(row), (RowView{false, "Remove helper", false, false, ""}))
        << "no notice for a helper that is not there";

    // Approved meanwhile: read again as the row shows.
    row.hide();
    m_registration->current = LoginItemStatus::RequiresApproval{};
    m_registration->afterUnregister = LoginItemStatus::NotRegistered{};
    row.show();
    EXPECT_EQ(viewOf(row), (RowView{true, "Remove helper", false, true, ""}));
    row.setSessionActive(false);
    EXPECT_EQ(viewOf(row), (RowView{true, "Remove helper", true, false, ""}));

    m_transport->gate.close();
    // Enabled sends the removal through the daemon, where the closed gate holds it long enough to
    // see the "Removing…" state.
    m_registration->current = LoginItemStatus::Enabled{};
    row.findChild<QPushButton*>()->click();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_transport->gate.waiting() == 1; }));
    EXPECT_EQ(viewOf(row), (RowView{true, "Removing\u2026", false, false, ""}));
    m_transport->gate.open();
    ASSERT_TRUE(testkit::pumpUntil([&] { return row.model().phase().is<Phase::Done>(); }));
    // After Done the button keeps its title but stays disabled, and the message stays. A session
    // starting afterwards adds the notice beside the message.
    EXPECT_EQ(viewOf(row), (RowView{true, "Remove helper", false, false, kRemoved}))
        << "the outcome stays with the button disabled";
    row.setSessionActive(true);
    EXPECT_EQ(viewOf(row), (RowView{true, "Remove helper", false, true, kRemoved}));
}

} // namespace
} // namespace wyndlark::ui
