#include "DesktopMachineTest.h"
#include "app/keychain/KeychainHotspotSecretStore.h"
#include "app/state/Config.h"
#include "platform/MessagesApp.h"
#include "support/SecretService.h"

#include <QDirIterator>
#include <QTemporaryDir>

namespace wyndlark {
namespace {

const QString kWindow = QStringLiteral("Wyndlark Settings");
const QString kText = QStringLiteral("text");
const QString kLabel = QStringLiteral("label");

// The settings window of the real application after a first launch's setup, on a machine whose
// Secret Service (the keychain stand-in's store) runs on the desktop's session bus, where the
// application and every wyndlark-sim the test runs find it.
class SettingsEndToEndTest : public testkit::DesktopMachineTest {
protected:
    void SetUp() override {
        DesktopMachineTest::SetUp();
        ASSERT_TRUE(m_keyringFolder.isValid());
        const QString home = m_keyringFolder.filePath("home");
        const QString runtime = m_keyringFolder.filePath("run");
        ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(runtime));
        ASSERT_TRUE(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment desktop;
        m_desktop.addTo(desktop);
        const QString bus = desktop.value("DBUS_SESSION_BUS_ADDRESS");
        m_secrets = std::make_unique<testkit::SecretService>(bus, home, runtime);
        ASSERT_TRUE(m_secrets->error().isEmpty()) << m_secrets->error().toStdString();
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
            m_previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.toUtf8());
    }
    void TearDown() override {
        DesktopMachineTest::TearDown();
        if (m_previousBus) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", *m_previousBus);
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        m_secrets.reset();
    }

    // Launches the application for the first time with every step of setup but launch at login
    // granted, turns that on and finishes: the settings window shows.
    void openSettings() {
        sim({"location", "set", "authorizedAlways"});
        sim({"notifications", "status", "2"});
        ASSERT_NO_FATAL_FAILURE(launch());
        const auto turnOn = waitFor(kButton, "Turn on Launch at login");
        ASSERT_TRUE(turnOn) << (m_run->isRunning() ? "" : "the application has ended\n")
                            << m_run->log().toStdString() << shown();
        ASSERT_TRUE(m_desktop.display().click(turnOn->extents.center()));
        const auto done = waitForEnabled(kButton, "Done");
        ASSERT_TRUE(done) << shown();
        ASSERT_TRUE(m_desktop.display().click(done->extents.center()));
        ASSERT_TRUE(waitFor(kArea, kWindow)) << shown();
    }
    // Clicks the settings' control of that role and name, scrolled into view first.
    void clickRevealed(const QString& role, const QString& name) {
        const auto control = revealed(kWindow, role, name);
        ASSERT_TRUE(control) << name.toStdString() << " is not shown:\n" << shown();
        ASSERT_TRUE(m_desktop.display().click(control->extents.center()));
    }
    // Names the hotspot in the network section, as typed into its field.
    void nameHotspot(const QString& name) {
        ASSERT_NO_FATAL_FAILURE(clickRevealed(kText, "Hotspot SSID"));
        write(kWindow, name);
        ASSERT_TRUE(configHolds([&](const Config& c) { return c.hotspotSSID == name; }))
            << config().value_or(Config()).hotspotSSID.toStdString();
    }
    // The passwords the Secret Service holds for the application's hotspot entry of `ssid`.
    [[nodiscard]] std::optional<QList<QByteArray>> hotspotPasswords(const QString& ssid) const {
        return m_secrets->secrets({{"root", m_machine.root()},
                                   {"service", KeychainHotspotSecretStore::service()},
                                   {"account", ssid}});
    }

    QTemporaryDir m_keyringFolder{QStringLiteral("/tmp/wk-keyring-XXXXXX")};
    std::unique_ptr<testkit::SecretService> m_secrets;
    std::optional<QByteArray> m_previousBus;
};

// The files under `folder` whose bytes contain `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
    QStringList holding;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            holding << file.fileName();
        }
    }
    return holding;
}

// A password with quotes, a backslash and a letter outside ASCII, typed and sent with Return, is
// saved exactly to the Secret Service under the hotspot's name and shows nowhere else: not in a
// file of the machine, of the application's home or its log, nor to a screen reader.
TEST_F(SettingsEndToEndTest, ATypedHotspotPasswordGoesToTheSecretServiceAndNowhereElse) {
    const QString hotspot = QStringLiteral("Pixel 8");
    const QString password = QStringLiteral("pa\"ss'w\\rd-\u00df");
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(nameHotspot(hotspot));

    ASSERT_NO_FATAL_FAILURE(clickRevealed(kText, "Hotspot password"));
    write(kWindow, password);
    type(kWindow, {"Return"});
    ASSERT_TRUE(waitFor(kButton, "Saved")) << shown();
    EXPECT_TRUE(m_desktop.saveGrab("settings", "desktop-hotspot-saved"));
    EXPECT_EQ(hotspotPasswords(hotspot), QList<QByteArray>{password.toUtf8()});

    const QByteArray bytes = password.toUtf8();
    // The application's home (config, state, logs) lies inside the user's.
    for (const QString& folder : {m_machine.root(), m_home.path()}) {
        EXPECT_EQ(filesHolding(folder, bytes), QStringList()) << folder.toStdString();
    }
    EXPECT_TRUE(QFile::exists(m_state + "/Logs/wyndlark.log"));
    EXPECT_FALSE(m_run->log().toUtf8().contains(bytes));
    EXPECT_EQ(shown().find(bytes.toStdString()), std::string::npos) << shown();
}

// "Fill from Keychain" for a network the machine saved a password for fills the field with it
// and saves it as the hotspot's.
TEST_F(SettingsEndToEndTest, FillFromKeychainSavesThePasswordTheMachineKnows) {
    const QString network = QStringLiteral("Office 5G");
    const QString password = QStringLiteral("known \u00e9t\u00e9 pw");
    sim({"known", "add", network, "--password-stdin"}, password.toUtf8());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(nameHotspot(network));

    ASSERT_NO_FATAL_FAILURE(clickRevealed(kButton, "Fill from Keychain"));
    ASSERT_TRUE(waitFor(kButton, "Saved")) << shown();
    EXPECT_EQ(hotspotPasswords(network), QList<QByteArray>{password.toUtf8()});
}

// With no hotspot named, joining a network named like an iPhone's hotspot names it, without the
// user doing anything.
TEST_F(SettingsEndToEndTest, JoiningAnIPhoneHotspotNamesIt) {
    const QString phone = QStringLiteral("Anna\u2019s iPhone");
    ASSERT_NO_FATAL_FAILURE(openSettings());
    sim({"network", "add", phone});
    sim({"wifi", "join", phone});
    EXPECT_TRUE(configHolds([&](const Config& c) { return c.hotspotSSID == phone; }))
        << config().value_or(Config()).hotspotSSID.toStdString();
}

// Alerts switched on with an address, "Send test" sends one iMessage to it and says so.
TEST_F(SettingsEndToEndTest, SendTestSendsOneMessageToTheAddress) {
    const QString address = QStringLiteral("anna@example.com");
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(clickRevealed("check box", "Send alerts to my iPhone"));
    EXPECT_TRUE(configHolds([](const Config& c) { return c.phoneAlertsEnabled; }));
    ASSERT_NO_FATAL_FAILURE(clickRevealed(kText, "iMessage address"));
    type(kWindow, {"ctrl+a"});
    write(kWindow, address);
    EXPECT_TRUE(configHolds([&](const Config& c) { return c.phoneAlertHandle == address; }));

    const auto send = waitForEnabled(kButton, "Send test");
    ASSERT_TRUE(send) << shown();
    ASSERT_TRUE(m_desktop.display().click(send->extents.center()));
    ASSERT_TRUE(waitFor(kLabel, "Test sent. Check your iPhone.")) << shown();
    EXPECT_TRUE(m_desktop.saveGrab("settings", "desktop-alerts-test-sent"));
    const auto sent = platform::MessagesApp::sent(m_machine.root());
    ASSERT_TRUE(sent) << sent.error().toStdString();
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ(sent->front().participant, address);
}

// "Remove helper" takes the enabled helper away: the machine no longer has it registered, and the
// row says sleep is back to normal.
TEST_F(SettingsEndToEndTest, RemoveHelperUnregistersTheHelper) {
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(clickRevealed(kButton, "Remove helper"));
    EXPECT_TRUE(waitFor(kLabel, "The helper was removed. Sleep is back to normal.")) << shown();
    QString last;
    EXPECT_TRUE(showHolds({"helper not registered"}, last)) << last.toStdString();
}

} // namespace
} // namespace wyndlark
