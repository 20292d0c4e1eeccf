/*
 * Tests three services that read the machine. AppleIDHandle proposes an account address from a
 * property list, NetworkReachability reports link changes, and AutomationPermission reports
 * whether scripting Messages is allowed. The property-list tests use literal XML from accounts()
 * and files in a temporary folder. The others run against SimulatedMachine: the tests change its
 * Messages and network state through MessagesApp::update and SimulatedNetwork, then read the
 * result back through the code under test.
 */
#include "app/alerts/AppleIDHandle.h"
#include "app/alerts/AutomationPermission.h"
#include "app/alerts/NetworkReachability.h"
#include "platform/MessagesApp.h"
#include "platform/machine/SimulatedNetwork.h"
#include "support/EventLoop.h"
#include "support/FifoRescue.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wyndlark {
namespace {

using platform::MessagesApp;

// Wraps the given key and value XML in the plist header and outer dict, so each case writes only
// its entries.
QByteArray accounts(const QByteArray& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
           entries + "</dict>\n</plist>\n";
}

TEST(AppleIDHandleTest, TakesTheFirstUsableAccount) {
    const QByteArray twoAccounts =
        accounts("<key>Accounts</key><array>"
                 "<dict><key>AccountID</key><string>ana-no-at</string></dict>"
                 "<dict><key>AccountID</key><string>bad@x</string></dict>"
                 "<dict><key>LoggedIn</key><true/></dict>"
                 "<dict><key>AccountID</key><string> Ana@Example.com </string></dict>"
                 "<dict><key>AccountID</key><string>later@example.com</string></dict>"
                 "</array>");
    // The first two entries are passed over, as is the dict without AccountID; the next address is
    // trimmed of spaces with its case kept, and the later one is never reached.
    EXPECT_EQ(AppleIDHandle::detect(twoAccounts),
              std::optional<QString>(QStringLiteral("Ana@Example.com")));
    // No Accounts key, an Accounts value that is not an array, and input that is not a property
    // list all give no handle.
    EXPECT_EQ(AppleIDHandle::detect(accounts("<key>Other</key><array/>")), std::nullopt);
    EXPECT_EQ(AppleIDHandle::detect(accounts("<key>Accounts</key><string>x</string>")),
              std::nullopt);
    EXPECT_EQ(AppleIDHandle::detect("not a property list"), std::nullopt);
    EXPECT_TRUE(AppleIDHandle::accountsPlist().endsWith(
        QStringLiteral("/Library/Preferences/MobileMeAccounts.plist")));
}

// The file is the user's to replace: anything but a small regular file proposes nothing, and a
// FIFO put there must not hold the settings window up.
TEST(AppleIDHandleTest, ReadsOnlyASmallRegularFile) {
    QTemporaryDir home;
    const QString path = home.filePath("MobileMeAccounts.plist");
    EXPECT_EQ(AppleIDHandle::detectAt(path), std::nullopt) << "missing";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(accounts("<key>Accounts</key><array><dict><key>AccountID</key>"
                        "<string>ana@example.com</string></dict></array>"));
    file.close();
    EXPECT_EQ(AppleIDHandle::detectAt(path), std::optional<QString>("ana@example.com"));

    ASSERT_TRUE(file.open(QIODevice::Append));
    // Padding the valid file with 2 MiB of spaces pushes it past the size check, so the same
    // account is no longer proposed.
    file.write(QByteArray(2 * 1024 * 1024, ' '));
    file.close();
    EXPECT_EQ(AppleIDHandle::detectAt(path), std::nullopt) << "too large to be an account list";

    ASSERT_TRUE(QFile::remove(path));
    // A FIFO at the path; a blocking open of it for reading waits until a writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The 4 s bound below sits under the 5 s given to the rescue, so a detectAt that waited for a
    // writer fails the bound.
    testkit::FifoRescue rescue(path, std::chrono::seconds(5));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(AppleIDHandle::detectAt(path), std::nullopt);
    EXPECT_LT(elapsed.elapsed(), 4000) << "waited for a writer";
}

class MessagesMachineTest : public ::testing::Test {
protected:
    // Every test needs the simulated machine to have been set up without error.
    void SetUp() override {
        ASSERT_TRUE(m_machine.error().isEmpty()) << m_machine.error().toStdString();
    }
    void setMessages(const std::function<void(MessagesApp&)>& change) {
        ASSERT_TRUE(MessagesApp::update(m_machine.root(), change));
    }

    testkit::SimulatedMachine m_machine;
};

TEST_F(MessagesMachineTest, ReachabilityReportsOnlyChanges) {
    NetworkReachability reachability;
    std::vector<bool> changes;
    reachability.onChange = [&](bool online) { changes.push_back(online); };
    reachability.start();
    // Started twice, yet each change below is reported once.
    reachability.start();
    // 100 ms pass with no report: starting while online announces nothing.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(reachability.isOnline());

    ASSERT_TRUE(platform::SimulatedNetwork::setWiredLink(m_machine.root(), false));
    ASSERT_TRUE(testkit::pumpUntil([&] { return changes.size() == 1; }));
    // Setting the link down a second time is no change, so only the later up is reported.
    ASSERT_TRUE(platform::SimulatedNetwork::setWiredLink(m_machine.root(), false));
    ASSERT_TRUE(platform::SimulatedNetwork::setWiredLink(m_machine.root(), true));
    ASSERT_TRUE(testkit::pumpUntil([&] { return changes.size() == 2; }));
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(reachability.isOnline());
}

TEST_F(MessagesMachineTest, AutomationPermissionAsksTheMachine) {
    setMessages([](MessagesApp& app) { app.automation = MessagesApp::Automation::notDetermined; });
    // check(false) does not prompt, so an undetermined permission stays notDetermined.
    EXPECT_EQ(AutomationPermission::check(false), AutomationStatus::notDetermined);
    setMessages([](MessagesApp& app) { app.promptAllows = false; });
    // With the prompt set to refuse, check(true) answers denied, and the refusal persists, so a
    // later check without a prompt is denied too.
    EXPECT_EQ(AutomationPermission::check(true), AutomationStatus::denied);
    EXPECT_EQ(AutomationPermission::check(false), AutomationStatus::denied);

    setMessages([](MessagesApp& app) { app.installed = false; });
    const auto started = std::chrono::steady_clock::now();
    // When Messages is not installed, the check returns targetNotRunning in under 500 ms.
    EXPECT_EQ(AutomationPermission::check(false), AutomationStatus::targetNotRunning);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));

    setMessages([](MessagesApp& app) {
        app.installed = true;
        app.running = false;
        app.launchDelay = 0.2;
        app.automation = MessagesApp::Automation::granted;
    });
    // Messages is installed but not running and takes 0.2 s to launch; the check launches it and
    // is granted. The 1200 ms lower bound is measured from started, which was taken before the
    // previous check.
    EXPECT_EQ(AutomationPermission::check(false), AutomationStatus::granted);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
    EXPECT_TRUE(MessagesApp::read(m_machine.root())->running);
}

} // namespace
} // namespace wyndlark
