/*
 * Tests that the helper daemon's login-item registration follows the status the service reports,
 * and that a running daemon on a different interface gets its registration renewed. FakeService
 * and PingTransport stand in for service management and the helper connection. They share a State
 * object and a ping counter owned by the fixture, so the test can set inputs and read recorded
 * calls after each short-lived adapter is gone. RegistrationTest points WYNDLARK_HOME into a
 * temporary directory and swaps in a recording log sink, and restores both in TearDown.
 * ServiceManagementTest repeats the scenarios against the real adapters over a simulated machine.
 * Its last test answers pings with interface 1 from a local socket server.
 */
#include "app/sleep/HelperAutoRegister.h"
#include "app/sleep/HelperCoverageSource.h"
#include "app/sleep/HelperRefresh.h"
#include "app/sleep/SMAppServiceHelperDaemon.h"
#include "app/sleep/XPCHelperTransport.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "platform/AppService.h"
#include "platform/UnifiedLog.h"
#include "platform/xpc/XpcService.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;

// A service whose status the test sets, and which records what it was asked.
class FakeService final : public LoginItemServicing {
public:
    // Held through a shared_ptr, so every FakeService built over it reads and changes the same
    // record. This is why the const overrides can still update status and calls.
    struct State {
        LoginItemStatus status = LoginItemStatus::NotRegistered{};
        // What a successful register leaves.
        LoginItemStatus registered = LoginItemStatus::Enabled{};
        // When set, register fails with a denied error carrying this string as its operation, and
        // status stays as it was.
        std::optional<QString> registerError;
        std::optional<QString> unregisterError;
        // Names of the actions run, in order: "register", "unregister" or "open". Status reads are
        // not recorded.
        std::vector<QString> calls;
    };

    explicit FakeService(std::shared_ptr<State> state)
        : m_state(std::move(state)) {}

    LoginItemStatus status() const override { return m_state->status; }
    std::expected<void, platform::ServiceManagementError> registerService() const override {
        m_state->calls.push_back("register");
        if (m_state->registerError) {
            return std::unexpected(failure(*m_state->registerError));
        }
        // Status becomes whatever the test chose as `registered`. For example, RequiresApproval
        // makes the next status read report a daemon waiting for approval.
        m_state->status = m_state->registered;
        return {};
    }
    std::expected<void, platform::ServiceManagementError> unregister() const override {
        m_state->calls.push_back("unregister");
        if (m_state->unregisterError) {
            return std::unexpected(failure(*m_state->unregisterError));
        }
        m_state->status = LoginItemStatus::NotRegistered{};
        return {};
    }
    void openSystemSettingsLoginItems() const override { m_state->calls.push_back("open"); }

private:
    // Every failure names "x.plist" and the operation. The tests expect it to be described as, for
    // example, "the system refused to register x.plist".
    static platform::ServiceManagementError failure(const QString& operation) {
        return {platform::ServiceManagementError::Code::denied, "x.plist", operation};
    }
    std::shared_ptr<State> m_state;
};

// A daemon that answers pings with `version`, or not at all.
class PingTransport final : public HelperTransport {
public:
    // pings points at the fixture's counter, so calls are counted across the transports that
    // refresh builds one per call.
    PingTransport(std::optional<std::int64_t> version, int* pings)
        : m_version(version)
        , m_pings(pings) {}

    Result<std::int64_t> ping() const override {
        // Counted before the version check, so pings to an unreachable daemon count too.
        ++*m_pings;
        if (!m_version) {
            co_return std::unexpected(HelperUnreachableError{"the connection was invalidated"});
        }
        co_return *m_version;
    }
    // The remaining operations answer with an empty reply; only ping matters to the refresh tests.
    Result<HelperReply> setSleepDisabled(bool, std::optional<runtime::WallTime>) const override {
        co_return HelperReply{};
    }
    Result<HelperReply> setLowPowerMode(bool, std::optional<runtime::WallTime>) const override {
        co_return HelperReply{};
    }
    Result<HelperReply> renewLease(runtime::WallTime) const override { co_return HelperReply{}; }
    Result<HelperReply> revertHeld() const override { co_return HelperReply{}; }

private:
    std::optional<std::int64_t> m_version;
    int* m_pings;
};

class RegistrationTest : public ::testing::Test {
protected:
    // Keeping WYNDLARK_HOME inside the temporary directory keeps the run off the real home.
    // setSink hands back the previous sink, which TearDown puts back.
    void SetUp() override {
        qputenv("WYNDLARK_HOME", QFile::encodeName(dir.filePath("home")));
        previousSink = platform::UnifiedLog::setSink(log);
    }
    void TearDown() override {
        platform::UnifiedLog::setSink(previousSink);
        qunsetenv("WYNDLARK_HOME");
    }

    // Runs one refresh against the shared state, with 2 as the bundle's interface version, and
    // finish drives the coroutine to its end. For example, refresh(1) on an Enabled service pings,
    // sees 1 ≠ 2, and unregisters and then registers.
    HelperRefresh::Outcome refresh(std::optional<std::int64_t> version) {
        const FakeService fake(service);
        const PingTransport transport(version, &pings);
        return finish(HelperRefresh::run(fake, transport, 2));
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::RecordingLogSink> log =
        std::make_shared<platform::RecordingLogSink>();
    std::shared_ptr<platform::UnifiedLogSink> previousSink;
    std::shared_ptr<FakeService::State> service = std::make_shared<FakeService::State>();
    int pings = 0;
};

} // namespace

// Raw values 0 to 3 map to named states. Any other value, negative ones included, is kept inside
// Unknown and shown in its description.
TEST(LoginItemStatus, MapsTheFrameworksRawStatesAndDescribesThem) {
    struct Case {
        std::int64_t raw;
        LoginItemStatus status;
        QString description;
    };
    const std::vector<Case> cases = {
        {0, LoginItemStatus::NotRegistered{}, "not registered"},
        {1, LoginItemStatus::Enabled{}, "enabled"},
        {2, LoginItemStatus::RequiresApproval{}, "waiting for approval"},
        {3, LoginItemStatus::NotFound{}, "not found by macOS"},
        {7, LoginItemStatus::Unknown{7}, "unknown status 7"},
        {-1, LoginItemStatus::Unknown{-1}, "unknown status -1"},
    };
    for (const auto& c : cases) {
        const LoginItemStatus status = LoginItemStatus::fromRaw(c.raw);
        EXPECT_EQ(status, c.status) << c.raw;
        EXPECT_EQ(status.description(), c.description);
    }
    // Unknown states compare by their raw value, so 7 and 8 differ.
    EXPECT_NE(LoginItemStatus::fromRaw(7), LoginItemStatus(LoginItemStatus::Unknown{8}));
}

// A bundle counts as installed only strictly inside /Applications or the given home's Applications
// folder. The comparison is case-sensitive and is made after "." and ".." are resolved, so
// "/Users/ada/Applications/../Downloads" fails. The folder itself fails, and a sibling such as
// "ApplicationsOld" fails because the prefix must end at a separator.
TEST(HelperAutoRegisterPaths, CountsOnlyBundlesInsideAnApplicationsFolder) {
    const QString home = "/Users/ada";
    struct Case {
        QString bundle;
        bool installed;
    };
    const std::vector<Case> cases = {
        {"/Applications/Wyndlark.app", true},
        {"/Applications/Tools/Wyndlark.app", true},
        {"/Volumes/Wyndlark/../../Applications/Wyndlark.app", true},
        {"//Applications/./Wyndlark.app/", true},
        {"/Users/ada/Applications/Wyndlark.app", true},
        {"/Users/ada/Downloads/Wyndlark.app", false},
        {"/Users/ada/Applications/../Downloads/Wyndlark.app", false},
        {"/Applications", false},
        {"/Applications/", false},
        {"/Users/ada/Applications", false},
        {"/applications/Wyndlark.app", false},
        {"/Users/ada/ApplicationsOld/Wyndlark.app", false},
        {"/Users/bob/Applications/Wyndlark.app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HelperAutoRegister::isInstalled(c.bundle, home), c.installed)
            << c.bundle.toStdString();
    }
    // A trailing slash on the home path does not matter.
    EXPECT_TRUE(HelperAutoRegister::isInstalled("/Users/ada/Applications/W.app", "/Users/ada/"));
    // A tilde path is accepted when it is checked against the current user's home.
    EXPECT_TRUE(HelperAutoRegister::isInstalled("~/Applications/W.app", QDir::homePath()));
    // Above the root there is nothing to go back to.
    EXPECT_TRUE(HelperAutoRegister::isInstalled("/../Applications/./W.app//", home));
    // "x/.." resolves away, leaving /Applications/W.app.
    EXPECT_TRUE(HelperAutoRegister::isInstalled("/Applications/x/../W.app", home));
}

// Covers four cases in turn. An enabled item needs nothing. A copy outside Applications is left
// alone and nothing is logged. An Unknown status is registered anyway. A refused register becomes
// Failed and is logged as an error.
TEST_F(RegistrationTest, AutoRegisterRegistersAnInstalledCopyOnly) {
    const QString installed = QDir::homePath() + "/Applications/Wyndlark.app";
    using Outcome = HelperAutoRegister::Outcome;

    service->status = LoginItemStatus::Enabled{};
    EXPECT_EQ(HelperAutoRegister::run(FakeService(service), installed),
              Outcome(HelperAutoRegister::AlreadyEnabled{}));

    service->status = LoginItemStatus::NotRegistered{};
    EXPECT_EQ(HelperAutoRegister::run(FakeService(service), QDir::homePath() + "/Downloads/W.app"),
              Outcome(HelperAutoRegister::NotInApplications{}));
    // Neither the enabled check nor the path check reached the service.
    EXPECT_TRUE(service->calls.empty());
    EXPECT_TRUE(log->messages().empty());

    // An unknown status is no reason to stay away.
    service->status = LoginItemStatus::Unknown{7};
    EXPECT_EQ(HelperAutoRegister::run(FakeService(service), installed),
              Outcome(HelperAutoRegister::Registered{LoginItemStatus::Enabled{}}));
    EXPECT_EQ(service->calls, std::vector<QString>{"register"});
    EXPECT_EQ(log->messages(), std::vector<QString>{"helper: registered at launch (enabled)"});

    service->status = LoginItemStatus::NotRegistered{};
    // The register call now fails, so status stays NotRegistered.
    service->registerError = "register";
    const Outcome failed = HelperAutoRegister::run(FakeService(service), installed);
    EXPECT_EQ(failed,
              Outcome(HelperAutoRegister::Failed{"the system refused to register x.plist"}));
    EXPECT_EQ(log->messages().back(),
              "helper: registering at launch failed: the system refused to register x.plist");
    EXPECT_EQ(log->entries().back().level, LogLevel::error);
}

TEST_F(RegistrationTest, AutoRegisterOpensTheSettingsForADaemonWaitingForApproval) {
    const QString installed = "/Applications/Wyndlark.app";
    using Outcome = HelperAutoRegister::Outcome;
    // A successful register now leaves the item waiting for approval, so the settings are opened
    // after registering.
    service->registered = LoginItemStatus::RequiresApproval{};
    EXPECT_EQ(HelperAutoRegister::run(FakeService(service), installed),
              Outcome(HelperAutoRegister::AwaitingApproval{}));
    EXPECT_EQ(service->calls, (std::vector<QString>{"register", "open"}));

    // Already waiting: not registered again, the settings simply open.
    service->calls.clear();
    log->clear();
    EXPECT_EQ(HelperAutoRegister::run(FakeService(service), installed),
              Outcome(HelperAutoRegister::AwaitingApproval{}));
    EXPECT_EQ(service->calls, std::vector<QString>{"open"});
    EXPECT_EQ(
        log->messages(),
        std::vector<QString>{"helper: waiting for approval; opening Login Items & Extensions"});
}

// Refresh only pings when the item is Enabled. An unreachable daemon, or one on the bundle's own
// interface 2, is left as it is. A daemon on any other interface is unregistered and registered
// again.
TEST_F(RegistrationTest, RefreshRenewsTheRegistrationOfADaemonOnAnotherInterface) {
    using Outcome = HelperRefresh::Outcome;
    for (const LoginItemStatus& other : {LoginItemStatus(LoginItemStatus::NotRegistered{}),
                                         LoginItemStatus(LoginItemStatus::RequiresApproval{}),
                                         LoginItemStatus(LoginItemStatus::Unknown{7})}) {
        service->status = other;
        EXPECT_EQ(refresh(1), Outcome(HelperRefresh::Unchanged{}));
    }
    // No pings means that the non-Enabled statuses returned before contacting the daemon.
    EXPECT_EQ(pings, 0);

    service->status = LoginItemStatus::Enabled{};
    EXPECT_EQ(refresh(std::nullopt), Outcome(HelperRefresh::Unreachable{}));
    EXPECT_EQ(refresh(2), Outcome(HelperRefresh::Unchanged{}));
    EXPECT_TRUE(service->calls.empty());
    EXPECT_TRUE(log->messages().empty());

    EXPECT_EQ(refresh(1), Outcome(HelperRefresh::Renewed{LoginItemStatus::Enabled{}}));
    EXPECT_EQ(service->calls, (std::vector<QString>{"unregister", "register"}));
    EXPECT_EQ(log->messages(),
              std::vector<QString>{
                  "helper: it runs interface 1 and the bundle has 2; renewing its registration"});

    service->calls.clear();
    service->unregisterError = "unregister";
    // Interface 3 is newer than the bundle's 2, yet it still leads to a renewal; here the
    // unregister fails.
    EXPECT_EQ(refresh(3),
              Outcome(HelperRefresh::Failed{"the system refused to unregister x.plist"}));
    EXPECT_EQ(service->calls, std::vector<QString>{"unregister"}) << "register is not attempted";
    EXPECT_EQ(log->messages().back(),
              "helper: renewing the registration failed: the system refused to unregister x.plist");
}

// The adapters over the machine's service management, with the build's bundle.
class ServiceManagementTest : public RegistrationTest {
protected:
    // Stops the test if the simulated machine could not be set up.
    void SetUp() override {
        RegistrationTest::SetUp();
        ASSERT_EQ(machine.error(), "");
    }

    QString plist() const { return HelperConstants::plistName(); }
    // Runs the simulated "show" command and returns its line that starts with "helper ", or an
    // empty string if there is none.
    QString shownHelper() const {
        QString shown;
        EXPECT_EQ(machine.sim({"show"}, &shown), 0);
        const auto lines = shown.split('\n');
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [](const QString& l) { return l.startsWith("helper "); });
        return line == lines.end() ? QString() : *line;
    }

    const QString bundle = QString::fromUtf8(build::kBuildBundle);
    testkit::SimulatedMachine machine;
};

// Each status() call asks the machine again, so a second adapter sees what the first changed. A
// directory with no daemon plist gives NotFound, and registering it fails with plistNotFound.
TEST_F(ServiceManagementTest, TheAdapterReadsRegistersAndRemovesTheDaemonAskingAfreshEachTime) {
    const SMAppServiceHelperDaemon daemon(bundle);
    // A second adapter over the same daemon sees every change the first one made.
    const SMAppServiceHelperDaemon other(bundle);
    EXPECT_EQ(daemon.status(), LoginItemStatus::NotRegistered{});
    EXPECT_EQ(SMAppServiceHelperDaemon(dir.path()).status(), LoginItemStatus::NotFound{});
    EXPECT_EQ(SMAppServiceHelperDaemon(dir.path()).registerService().error().code,
              platform::ServiceManagementError::Code::plistNotFound);
    EXPECT_EQ(shownHelper(), "helper not registered");

    // With approval required, register leaves the daemon waiting for approval.
    ASSERT_TRUE(platform::AppService::setApprovalRequired(machine.root(), true));
    ASSERT_TRUE(daemon.registerService().has_value());
    EXPECT_EQ(other.status(), LoginItemStatus::RequiresApproval{});
    EXPECT_EQ(shownHelper(), "helper waiting for approval");
    daemon.openSystemSettingsLoginItems();
    EXPECT_EQ(platform::AppService::loginItemsSettingsOpened(machine.root()), 1);
    // The user approves in the settings; the next read sees it.
    ASSERT_TRUE(platform::AppService::approve(machine.root(), plist()));
    EXPECT_EQ(other.status(), LoginItemStatus::Enabled{});
    EXPECT_EQ(shownHelper(), "helper enabled");
    // The live coverage source reads the same machine state.
    EXPECT_EQ(HelperCoverageSource::live().status(), LoginItemStatus::Enabled{});

    ASSERT_TRUE(other.unregister().has_value());
    EXPECT_EQ(daemon.status(), LoginItemStatus::NotRegistered{});
    // A second unregister of a removed daemon fails with notRegistered.
    EXPECT_EQ(daemon.unregister().error().code,
              platform::ServiceManagementError::Code::notRegistered);

    // A stored raw status of 7 surfaces as Unknown{7}.
    ASSERT_TRUE(platform::AppService::setStoredStatus(machine.root(), plist(), 7));
    EXPECT_EQ(other.status(), LoginItemStatus::Unknown{7});
    EXPECT_EQ(shownHelper(), "helper status 7");
}

TEST_F(ServiceManagementTest, RefreshRenewsTheRegistrationOfADaemonAnsweringAnOlderInterface) {
    // This process answers in place of an older daemon, so it is signed as the application and
    // the transport requires that of its listener.
    ASSERT_EQ(testkit::signThisProcessAsApp(), "");
    // The socket path comes from the mach service name. Its parent directory is created first so
    // that listen can bind there.
    const QString socketPath = HelperWire::socketPath(HelperConstants::machService());
    QDir().mkpath(QFileInfo(socketPath).absolutePath());
    QLocalServer olderDaemon;
    ASSERT_TRUE(olderDaemon.listen(socketPath));
    // Plays the older daemon. On each connection it sends the ready line, answers a line
    // containing "pingWithReply:" with version 1, and then disconnects.
    QObject::connect(&olderDaemon, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = olderDaemon.nextPendingConnection();
        socket->write(platform::XpcService::readyLine());
        QObject::connect(socket, &QLocalSocket::readyRead, [socket] {
            if (socket->canReadLine() && socket->readLine().contains("pingWithReply:")) {
                socket->write(HelperWire::encodeVersion(1));
                socket->disconnectFromServer();
            }
        });
    });
    const SMAppServiceHelperDaemon service(bundle);
    ASSERT_TRUE(service.registerService().has_value());

    const XPCHelperTransport transport(HelperConstants::machService(),
                                       HelperConstants::clientRequirement(), runtime::Seconds(25));
    // The expected log shows that the build's interfaceVersion is 2 here, so the daemon's version
    // 1 triggers a renewal.
    const auto outcome =
        finish(HelperRefresh::run(service, transport, HelperConstants::interfaceVersion));
    EXPECT_EQ(outcome, HelperRefresh::Outcome(HelperRefresh::Renewed{LoginItemStatus::Enabled{}}));
    EXPECT_EQ(log->messages(),
              std::vector<QString>{
                  "helper: it runs interface 1 and the bundle has 2; renewing its registration"});
    // A renewal is logged at info level, unlike a failed one, which is logged as an error.
    EXPECT_EQ(log->entries().front().level, LogLevel::info);
}

} // namespace wyndlark
