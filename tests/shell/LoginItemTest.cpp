/*
 * Checks that LoginItem keeps the config's launchAtLogin flag and recorded install in line with
 * what the system reports for the app's login item. It also checks how InstallIdentity names an
 * install. The fixture runs on a SimulatedMachine: setMachine seeds the stored status, the need
 * for approval and a refusal to register. item() wraps an SMAppServiceLoginItem for kBundle in a
 * LoginItem for kInstall, and stored() reads the status back. Table cases check the returned
 * change flag, the healed config, the stored status, the tagged log lines and error(). The
 * InstallIdentity tests use a temporary file and a bundle signed twice.
 */
#include "app/shell/login/LoginItem.h"
#include "app/shell/login/InstallIdentity.h"
#include "app/shell/login/SMAppServiceLoginItem.h"
#include "platform/AppService.h"
#include "platform/StaticCode.h"
#include "support/FakeHelperCoverage.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wyndlark {
namespace {

const QString kBundle = QStringLiteral("/Applications/Wyndlark.app");
// kOld differs from kInstall, so a config recorded by another install can be told from one
// recorded by this one.
const QString kInstall = QStringLiteral("this-install");
const QString kOld = QStringLiteral("old-install");
// The shared start of the info lines logged when the config wants launch at login but the system's
// status disagrees.
const QString kWanted =
    QStringLiteral("info: launch at login: config wants it but macOS reports it ");

class LoginItemTest : public ::testing::Test {
protected:
    // A machine that failed to start would make every case fail during setup.
    void SetUp() override { ASSERT_EQ(m_machine.error(), ""); }

    // The machine as a case leaves it: the item's stored status (none: never registered), whether
    // registering waits for approval, and whether the system refuses to register.
    void setMachine(std::optional<std::int64_t> status, bool approval, bool denyRegister) {
        // Each step must succeed, so a case never runs on a machine only partly set up.
        ASSERT_TRUE(
            platform::AppService::setStoredMainAppStatus(m_machine.root(), kBundle, status));
        ASSERT_TRUE(platform::AppService::setApprovalRequired(m_machine.root(), approval));
        ASSERT_TRUE(platform::AppService::setDenied(m_machine.root(), QStringLiteral("register"),
                                                    denyRegister));
    }
    // Each call builds a new LoginItem, so no case sees state kept by the previous one.
    [[nodiscard]] std::unique_ptr<LoginItem> item() const {
        return std::make_unique<LoginItem>(
            std::make_unique<SMAppServiceLoginItem>(kBundle, m_machine.root()), kInstall);
    }
    // A failed read and a never-registered item both become nullopt.
    [[nodiscard]] std::optional<std::int64_t> stored() const {
        return platform::AppService::storedMainAppStatus(m_machine.root(), kBundle)
            .value_or(std::nullopt);
    }

    testkit::SimulatedMachine m_machine;
    testkit::LogCapture m_log;
};

Config wanting(bool launchAtLogin, std::optional<QString> install) {
    Config config;
    config.launchAtLogin = launchAtLogin;
    config.launchAtLoginInstall = std::move(install);
    return config;
}

TEST_F(LoginItemTest, HealsTheConfigurationAgainstTheSystemOnce) {
    const QString refused = QStringLiteral("the system refused to register ") + kBundle;
    // Each row gives the config, stored status, approval and refusal before the heal, then the
    // expected result. As the rows show, status 1 is logged as enabled, 2 as waiting and 7 as
    // unknown. For "a new copy", status 3 with an old install and approval required leads to a new
    // registration. That leaves status 2 and records kInstall.
    const struct {
        const char* what;
        Config config;
        std::optional<std::int64_t> status;
        bool approval;
        bool deny;
        bool changed;
        Config after;
        std::optional<std::int64_t> statusAfter;
        QStringList lines;
    } cases[] = {
        {"not wanted",
         wanting(false, std::nullopt),
         1,
         false,
         false,
         false,
         wanting(false, std::nullopt),
         1,
         {}},
        {"enabled for this install",
         wanting(true, kInstall),
         1,
         false,
         false,
         false,
         wanting(true, kInstall),
         1,
         {"info: launch at login: enabled"}},
        {"waiting, made for another install",
         wanting(true, kOld),
         2,
         false,
         false,
         true,
         wanting(true, kInstall),
         2,
         {"info: launch at login: waiting for approval"}},
        {"removed by the user",
         wanting(true, kInstall),
         std::nullopt,
         false,
         false,
         true,
         wanting(false, std::nullopt),
         std::nullopt,
         {kWanted + "not registered for the install it had on file; treating that as removed in "
                    "System Settings and turning the flag off"}},
        {"a new copy",
         wanting(true, kOld),
         3,
         true,
         false,
         true,
         wanting(true, kInstall),
         2,
         {kWanted + "not found by macOS and the install changed; registering again (the "
                    "signature changes on every install)",
          "info: launch at login: registered, waiting for approval in System Settings > General > "
          "Login Items"}},
        {"no install on record",
         wanting(true, std::nullopt),
         std::nullopt,
         false,
         false,
         true,
         wanting(true, kInstall),
         1,
         {kWanted + "not registered and no install is on record (a config from before the record "
                    "existed); treating this as the first launch after an upgrade, registering "
                    "once and recording the install",
          "info: launch at login: registered again; install recorded"}},
        {"registering refused",
         wanting(true, kOld),
         7,
         false,
         true,
         false,
         wanting(true, kOld),
         7,
         {kWanted + "unknown status 7 and the install changed; registering again (the signature "
                    "changes on every install)",
          "error: launch at login: register failed at launch: " + refused}},
    };
    // setMachine sets all three facts again, so no row inherits the previous row's machine.
    // Clearing the log leaves only this row's lines to compare.
    for (const auto& c : cases) {
        setMachine(c.status, c.approval, c.deny);
        m_log.clear();
        const auto loginItem = item();
        Config config = c.config;
        EXPECT_EQ(loginItem->healAtLaunch(config), c.changed) << c.what;
        EXPECT_EQ(config, c.after) << c.what;
        EXPECT_EQ(stored(), c.statusAfter) << c.what;
        EXPECT_EQ(m_log.tagged(), c.lines) << c.what;
        // error() holds the refusal only in the row where registering is denied.
        EXPECT_EQ(loginItem->error(), c.deny ? std::optional(refused) : std::nullopt) << c.what;
    }
}

// The fake still reports NotRegistered after registering again. The heal therefore reports no
// change, records no install and logs an error.
TEST_F(LoginItemTest, ARegistrationStillNotEnabledIsNotRecorded) {
    auto service = std::make_unique<testkit::FakeLoginItem>();
    service->current = LoginItemStatus::NotRegistered{};
    LoginItem loginItem(std::move(service), kInstall);
    Config config = wanting(true, std::nullopt);
    EXPECT_FALSE(loginItem.healAtLaunch(config));
    EXPECT_EQ(config, wanting(true, std::nullopt));
    EXPECT_EQ(m_log.errors(),
              QStringList{"launch at login: still not registered after registering again"});
}

// A successful register records kInstall and a successful unregister clears the record. On
// failure, set returns false, leaves the config as wanting(false, kOld) and sets error().
TEST_F(LoginItemTest, SetRecordsTheInstallOnlyForARegistration) {
    const struct {
        const char* what;
        bool enable;
        std::optional<std::int64_t> status;
        bool approval;
        bool deny;
        bool changed;
        Config after;
        QString line;
    } cases[] = {
        {"waits for approval", true, std::nullopt, true, false, true, wanting(true, kInstall),
         "info: launch at login: register accepted; macOS reports it waiting for approval"},
        {"enabled", true, std::nullopt, false, false, true, wanting(true, kInstall),
         "info: launch at login: register accepted; macOS reports it enabled"},
        {"turned off", false, 1, false, false, true, wanting(false, std::nullopt),
         "info: launch at login: unregister accepted; macOS reports it not registered"},
        {"refused", true, std::nullopt, false, true, false, wanting(false, kOld),
         "error: launch at login register failed: the system refused to register " + kBundle},
        {"nothing to unregister", false, std::nullopt, false, false, false, wanting(false, kOld),
         "error: launch at login unregister failed: " + kBundle + " is not registered"},
    };
    for (const auto& c : cases) {
        setMachine(c.status, c.approval, c.deny);
        m_log.clear();
        const auto loginItem = item();
        Config config = wanting(false, kOld);
        EXPECT_EQ(loginItem->set(c.enable, config), c.changed) << c.what;
        EXPECT_EQ(config, c.after) << c.what;
        EXPECT_EQ(m_log.tagged(), QStringList{c.line}) << c.what;
        // An error is present exactly in the rows that changed nothing.
        EXPECT_EQ(loginItem->error().has_value(), !c.changed) << c.what;
    }
}

TEST_F(LoginItemTest, FollowsTheUserBetweenLaunches) {
    // With approval required, the first heal registers and leaves the item waiting. Each later row
    // then acts as the user through the simulator before the next launch's heal.
    ASSERT_TRUE(platform::AppService::setApprovalRequired(m_machine.root(), true));
    const auto loginItem = item();
    int changes = 0;
    QObject::connect(loginItem.get(), &LoginItem::statusChanged, [&] { ++changes; });
    Config config = wanting(true, std::nullopt);
    ASSERT_TRUE(loginItem->healAtLaunch(config));
    EXPECT_TRUE(loginItem->status().is<LoginItemStatus::RequiresApproval>());

    const struct {
        QStringList user;
        bool changed;
        bool wanted;
        const char* status;
    } launches[] = {
        {{"approve"}, false, true, "enabled"},
        {{"status", "2"}, false, true, "waiting for approval"},
        {{"remove"}, true, false, "not registered"},
        // Turned off: nothing more is checked.
        {{"status", "1", kBundle}, false, false, "enabled"},
    };
    for (const auto& launch : launches) {
        ASSERT_EQ(m_machine.sim(QStringList{"login-item"} + launch.user), 0);
        EXPECT_EQ(loginItem->healAtLaunch(config), launch.changed) << launch.status;
        EXPECT_EQ(config.launchAtLogin, launch.wanted) << launch.status;
        EXPECT_EQ(loginItem->status().description(), launch.status);
    }
    // Five signals are expected over the five healAtLaunch calls: the first heal and four
    // launches.
    EXPECT_EQ(changes, 5);
    // After the removal and the later status change, approving finds nothing waiting, and the
    // simulator exits with 1.
    EXPECT_EQ(m_machine.sim({"login-item", "approve"}), 1) << "nothing waits for approval";
}

TEST(InstallIdentityTest, NamesTheHashTheBundleAndTheFile) {
    // The format is hash in hex, "@", bundle path, "#", file identity. A missing hash becomes
    // "unsigned" and a missing file becomes "nofile".
    EXPECT_EQ(
        InstallIdentity::compose(QByteArray::fromHex("00ab"), kBundle, QStringLiteral("12.3.4")),
        "00ab@/Applications/Wyndlark.app#12.3.4");
    EXPECT_EQ(InstallIdentity::compose(std::nullopt, kBundle, std::nullopt),
              "unsigned@/Applications/Wyndlark.app#nofile");

    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Wyndlark");
    testkit::writeFile(file, "code");
    // stat supplies the inode, which must be the first of the three dot-separated parts of the
    // file identity.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    const auto identity = InstallIdentity::fileIdentity(file);
    ASSERT_TRUE(identity.has_value());
    const QStringList parts = identity->split(u'.');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts.at(0), QString::number(info.st_ino));
    // Another install of the same bytes is another file.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".old")));
    testkit::writeFile(file, "code");
    EXPECT_NE(InstallIdentity::fileIdentity(file), identity);

    // A missing file and an empty path both give no identity.
    EXPECT_EQ(InstallIdentity::fileIdentity(dir.path() + QStringLiteral("/missing")), std::nullopt);
    EXPECT_EQ(InstallIdentity::fileIdentity(QString()), std::nullopt);
    // The test executable is not signed.
    EXPECT_EQ(InstallIdentity::liveCodeHash(), std::nullopt);
}

TEST(InstallIdentityTest, TheCodeHashIsTheDigestOfTheSignatureAndChangesWithEverySigning) {
    testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    QTemporaryDir dir;
    const QString bundle = dir.path() + QStringLiteral("/Wyndlark.app");
    ASSERT_EQ(testkit::makeBundle(bundle, QCoreApplication::applicationFilePath(),
                                  QStringLiteral("app.wyndlark.Wyndlark"),
                                  QStringLiteral("Wyndlark")),
              "");
    // The code object is made once and queried after each signing. uniqueHash therefore reflects
    // the signature present at the time of the call: none before the first signing.
    const auto code = platform::StaticCode::create(bundle);
    ASSERT_TRUE(code.has_value());
    EXPECT_FALSE(code->uniqueHash().has_value());

    ASSERT_EQ(testkit::signCode(bundle, testkit::developerIdentity(QStringLiteral("WYNDLARK01"))),
              "");
    const auto first = code->uniqueHash();
    ASSERT_TRUE(first.has_value());
    // The hash is the SHA-256 of the signature file's bytes.
    EXPECT_EQ(*first, QCryptographicHash::hash(testkit::contentsOf(code->signatureFile()),
                                               QCryptographicHash::Sha256));
    ASSERT_EQ(testkit::signCode(bundle, testkit::developerIdentity(QStringLiteral("OTHERTEAM1"))),
              "");
    // Signing again under another team identity gives a different hash.
    EXPECT_NE(code->uniqueHash(), first);
}

} // namespace
} // namespace wyndlark
