/*
 * Tests the helper restore and remove command modes: how each parses its arguments and maps
 * outcomes to an output line and exit status. They also check the order HelperRemoval follows,
 * asking the daemon to revert what it holds before unregistering. Scripted transport and
 * registration objects record every call and return replies the test sets. The fixture points
 * WYNDLARK_HOME at a temporary directory and swaps the unified log sink for a recording one for
 * each test, putting the previous sink back in TearDown.
 */
#include "app/modes/HelperRemoveCommand.h"
#include "app/modes/HelperRestoreCommand.h"
#include "app/modes/ModeRunner.h"
#include "platform/UnifiedLog.h"
#include "support/ScriptedHelper.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using WallTime = runtime::WallTime;

using testkit::ScriptedRegistration;
using testkit::ScriptedTransport;

class HelperModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("WYNDLARK_HOME", QFile::encodeName(m_home.path()));
        // The previous sink is kept so TearDown can restore it, since later tests would otherwise
        // log into this test's recorder.
        m_previousSink = platform::UnifiedLog::setSink(m_log);
    }
    void TearDown() override {
        platform::UnifiedLog::setSink(m_previousSink);
        qunsetenv("WYNDLARK_HOME");
    }

    // ModeRunner::wait drives the removal to completion. The Unreachable value is the outcome
    // given back if the wait ends before run finishes.
    HelperRemoval::Outcome removal(bool requireRevert) {
        return ModeRunner::wait<HelperRemoval::Outcome>(
            [&] { return HelperRemoval::run(m_transport, m_registration, requireRevert); },
            HelperRemoval::Unreachable{QStringLiteral("the wait ended first")});
    }

    QTemporaryDir m_home;
    ScriptedTransport m_transport;
    ScriptedRegistration m_registration;
    std::shared_ptr<platform::RecordingLogSink> m_log =
        std::make_shared<platform::RecordingLogSink>();
    std::shared_ptr<platform::UnifiedLogSink> m_previousSink;
};

// parse returns nullopt when the first argument is not the restore mode. Otherwise it accepts
// exactly one lowercase target, sleep or lowpower. A missing target, wrong case, an extra argument
// or an empty string all give Usage.
TEST_F(HelperModesTest, RestoreParsesExactlyOneKnownTarget) {
    using Target = HelperRestoreCommand::Target;
    const QString mode = QStringLiteral("--helper-restore");
    EXPECT_EQ(HelperRestoreCommand::parse({}), std::nullopt);
    EXPECT_EQ(HelperRestoreCommand::parse({QStringLiteral("--helper-remove")}), std::nullopt);
    EXPECT_EQ(HelperRestoreCommand::parse({mode, QStringLiteral("sleep")}),
              HelperRestoreCommand::Restore{Target::sleep});
    EXPECT_EQ(HelperRestoreCommand::parse({mode, QStringLiteral("lowpower")}),
              HelperRestoreCommand::Restore{Target::lowpower});
    for (const QStringList& args :
         {QStringList{mode}, QStringList{mode, QStringLiteral("Sleep")},
          QStringList{mode, QStringLiteral("sleep"), QStringLiteral("now")},
          QStringList{mode, QStringLiteral("")}}) {
        EXPECT_EQ(HelperRestoreCommand::parse(args), HelperRestoreCommand::Usage{})
            << args.join(u' ').toStdString();
    }
}

// Wrong use exits with 64 and makes no call to the transport.
TEST_F(HelperModesTest, RestoreWrongUseAsksTheDaemonNothing) {
    EXPECT_EQ(HelperRestoreCommand::run(
                  {QStringLiteral("--helper-restore"), QStringLiteral("Sleep")}, m_transport),
              (HelperRestoreCommand::Output{QStringLiteral("usage"), 64}));
    EXPECT_TRUE(m_transport.calls.isEmpty());
}

// A zero reply prints "ok" with exit 0 and drops the daemon's message. Any nonzero code, negative
// ones included, prints "failed <code> <message>" with exit 1. No reply prints "unreachable" with
// exit 2. Calls are recorded even when no reply comes: lowpower maps to setLowPowerMode false and
// sleep to setSleepDisabled false.
TEST_F(HelperModesTest, RestoreTellsTheDaemonsAnswer) {
    using Output = HelperRestoreCommand::Output;
    const QString mode = QStringLiteral("--helper-restore");

    m_transport.reply = HelperReply{0, QStringLiteral("not shown")};
    EXPECT_EQ(HelperRestoreCommand::run({mode, QStringLiteral("lowpower")}, m_transport),
              (Output{QStringLiteral("ok"), 0}));
    m_transport.reply = HelperReply{1, QStringLiteral("pmset: not permitted")};
    EXPECT_EQ(HelperRestoreCommand::run({mode, QStringLiteral("sleep")}, m_transport),
              (Output{QStringLiteral("failed 1 pmset: not permitted"), 1}));
    m_transport.reply = HelperReply{-3, QStringLiteral("pmset did not finish in 20 s")};
    EXPECT_EQ(HelperRestoreCommand::run({mode, QStringLiteral("sleep")}, m_transport),
              (Output{QStringLiteral("failed -3 pmset did not finish in 20 s"), 1}));
    m_transport.reply.reset();
    EXPECT_EQ(HelperRestoreCommand::run({mode, QStringLiteral("sleep")}, m_transport),
              (Output{QStringLiteral("unreachable the privileged helper is not reachable: no "
                                     "answer within 25 s"),
                      2}));
    EXPECT_EQ(m_transport.calls, QStringList({"setLowPowerMode false", "setSleepDisabled false",
                                              "setSleepDisabled false", "setSleepDisabled false"}));
}

// nullopt means the arguments belong to another mode, true means the bare mode, and false means
// extra arguments. run turns false into usage with exit 64 and touches neither the transport nor
// the registration.
TEST_F(HelperModesTest, RemoveParsesItsOneArgument) {
    EXPECT_EQ(HelperRemoveCommand::parse({}), std::nullopt);
    EXPECT_EQ(HelperRemoveCommand::parse({QStringLiteral("--helper-restore")}), std::nullopt);
    EXPECT_EQ(HelperRemoveCommand::parse({QStringLiteral("--helper-remove")}), true);
    EXPECT_EQ(
        HelperRemoveCommand::parse({QStringLiteral("--helper-remove"), QStringLiteral("extra")}),
        false);
    EXPECT_EQ(HelperRemoveCommand::run({QStringLiteral("--helper-remove"), QStringLiteral("extra")},
                                       m_transport, m_registration),
              (HelperRemoveCommand::Output{QStringLiteral("usage"), 64}));
    EXPECT_TRUE(m_transport.calls.isEmpty());
    EXPECT_EQ(m_registration.unregisters, 0);
}

// With the scripted registration's starting status, removal sends revertHeld first and then
// unregisters exactly once.
TEST_F(HelperModesTest, AnEnabledDaemonGivesBackWhatItHoldsBeforeItIsUnregistered) {
    EXPECT_EQ(removal(false), HelperRemoval::Outcome(HelperRemoval::Removed{}));
    EXPECT_EQ(m_transport.calls, QStringList({"revertHeld"}));
    EXPECT_EQ(m_registration.unregisters, 1);
}

// A daemon still waiting for approval is never asked to revert, but it is still unregistered and
// reported as "removed" with exit 0.
TEST_F(HelperModesTest, ADaemonWaitingForApprovalIsUnregisteredWithoutBeingAsked) {
    m_registration.current = LoginItemStatus::RequiresApproval{};
    const auto output =
        HelperRemoveCommand::run({QStringLiteral("--helper-remove")}, m_transport, m_registration);
    EXPECT_EQ(output, (HelperRemoveCommand::Output{QStringLiteral("removed"), 0}));
    EXPECT_TRUE(m_transport.calls.isEmpty());
    EXPECT_EQ(m_registration.unregisters, 1);
}

// NotRegistered, NotFound and Unknown all give the NotRegistered outcome with no call and no
// unregister. The command prints that outcome with exit 0.
TEST_F(HelperModesTest, NothingRegisteredIsLeftAlone) {
    for (const LoginItemStatus& status : {LoginItemStatus(LoginItemStatus::NotRegistered{}),
                                          LoginItemStatus(LoginItemStatus::NotFound{}),
                                          LoginItemStatus(LoginItemStatus::Unknown{7})}) {
        m_registration.current = status;
        EXPECT_EQ(removal(false), HelperRemoval::Outcome(HelperRemoval::NotRegistered{}));
    }
    EXPECT_TRUE(m_transport.calls.isEmpty());
    EXPECT_EQ(m_registration.unregisters, 0);
    EXPECT_EQ(HelperRemoveCommand::output(HelperRemoval::Outcome(HelperRemoval::NotRegistered{})),
              (HelperRemoveCommand::Output{QStringLiteral("not registered"), 0}));
}

// When the daemon does not answer and the revert is required, removal stops with Unreachable and
// keeps the registration. When it is not required, removal logs the failure and unregisters
// anyway.
TEST_F(HelperModesTest, AnUnreachableDaemonIsUnregisteredAnywayUnlessTheRevertIsRequired) {
    m_transport.reply.reset();
    EXPECT_EQ(removal(true),
              HelperRemoval::Outcome(HelperRemoval::Unreachable{"no answer within 25 s"}));
    EXPECT_EQ(m_registration.unregisters, 0);

    EXPECT_EQ(removal(false), HelperRemoval::Outcome(HelperRemoval::Removed{}));
    EXPECT_EQ(m_registration.unregisters, 1);
    EXPECT_EQ(m_log->messages(),
              std::vector<QString>({QStringLiteral("helper removal: the privileged helper is not "
                                                   "reachable: no answer within 25 s; "
                                                   "unregistering anyway")}));
}

// A negative revert reply prints "revert refused" and the daemon's message with exit 1, and the
// daemon stays registered.
TEST_F(HelperModesTest, ARefusedRevertKeepsTheDaemonRegistered) {
    m_transport.reply = HelperReply{-6, QStringLiteral("pmset could not put the change back")};
    const auto output =
        HelperRemoveCommand::run({QStringLiteral("--helper-remove")}, m_transport, m_registration);
    EXPECT_EQ(output,
              (HelperRemoveCommand::Output{
                  QStringLiteral("revert refused pmset could not put the change back"), 1}));
    EXPECT_EQ(m_registration.unregisters, 0);
}

// A refused unregister prints "unregister failed" and the refusal's description with exit 3. An
// Unreachable outcome from removal exits with 1, while an unreachable restore exits with 2.
TEST_F(HelperModesTest, ARefusedUnregisterExitsWith3) {
    m_registration.refusal =
        platform::ServiceManagementError{platform::ServiceManagementError::Code::denied,
                                         QStringLiteral("x.plist"), QStringLiteral("unregister")};
    const auto output =
        HelperRemoveCommand::run({QStringLiteral("--helper-remove")}, m_transport, m_registration);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->line,
              QStringLiteral("unregister failed ") + m_registration.refusal->description());
    EXPECT_EQ(output->status, 3);
    EXPECT_EQ(HelperRemoveCommand::output(HelperRemoval::Unreachable{"r"}),
              (HelperRemoveCommand::Output{QStringLiteral("unreachable r"), 1}));
}

} // namespace
} // namespace wyndlark
