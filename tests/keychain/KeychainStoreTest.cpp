/*
 * Tests the keychain password store against a simulated machine whose keychain lives in files
 * under m_machine.root(). The tests read and edit that state through KeychainState, and run every
 * keychain call on KeychainQueue through onQueue. They check round trips of awkward passwords and
 * the replacement of items that only another build trusts, using a staging service. They also
 * cover unlock prompts on a locked keychain, missing legacy functions, and putting the prompt
 * switch back. Further tests cover how errors map to user-facing problems, how the hotspot store
 * tracks the selected network, and that no plaintext secret reaches the log or any file.
 */
#include "support/SecretServiceEnvironment.h"

#include "app/keychain/FakeKeychainStore.h"
#include "app/keychain/InMemoryHotspotSecretStore.h"
#include "app/keychain/KeychainHotspotSecretStore.h"
#include "app/keychain/KeychainQueue.h"
#include "app/keychain/KeychainStore.h"
#include "app/state/LogFile.h"
#include "platform/keychain/KeychainState.h"
#include "platform/keychain/SecurityItems.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QDirIterator>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

namespace security = platform::security;
using security::KeychainState;
using security::SecurityItems;

// googletest owns the registered environment and sets it up before any test runs; the variable
// only exists so that the registration happens during static initialisation.
const auto* const g_secrets =
    ::testing::AddGlobalTestEnvironment(new testkit::SecretServiceEnvironment);

using Password = std::expected<std::optional<QString>, KeychainError>;

// Builds a successful read that found a value, for example password("x") is a present optional
// holding "x".
Password password(const QString& value) {
    return std::optional<QString>(value);
}

// Builds a successful read that found nothing, which differs from an error such as
// kInteractionNotAllowed.
Password noPassword() {
    return std::optional<QString>();
}

// Taken from the store itself, so the tests query exactly the service name it writes under.
const QString kService = KeychainHotspotSecretStore::service();
// The staging service; its leftover items are expected to be gone after set or remove.
const QString kStaging = kService + QStringLiteral(".replacing");

class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated machine reports a setup failure as a non-empty error string, and that
        // string is printed.
        ASSERT_TRUE(m_machine.error().isEmpty()) << m_machine.error().toStdString();
    }
    // Tests that deliberately make restoring fail must set the switch back to true themselves, or
    // this check fails.
    void TearDown() override {
        // Whatever a test did, the process-wide prompt switch is back where it started.
        EXPECT_TRUE(onQueue([] { return SecurityItems::userInteractionAllowed(); }));
    }

    // Runs keychain work where the application runs it: on the keychain queue.
    template <typename F>
    std::invoke_result_t<F> onQueue(F body) {
        // testkit::finish turns the queued run's result into a plain value, so each helper reads
        // like a synchronous call.
        return testkit::finish(m_queue.run(std::move(body)));
    }
    std::expected<std::optional<QString>, KeychainError> get(const QString& account) {
        return onQueue([this, account] { return m_store.get(kService, account); });
    }
    std::expected<void, KeychainError> set(const QString& account, const QString& value) {
        return onQueue([this, account, value] { return m_store.set(kService, account, value); });
    }
    std::expected<void, KeychainError> remove(const QString& account) {
        return onQueue([this, account] { return m_store.remove(kService, account); });
    }
    // An item as another build of the application left it: trusted by that build only.
    void addForeignItem(const QString& service, const QString& account, const QByteArray& data) {
        // The trusted-application list names only a digest that is not this application's, so this
        // build cannot read the item without a prompt. The label matches the one the store writes.
        const security::Status status = onQueue([=] {
            security::ItemAttributes attributes;
            attributes.service = service;
            attributes.account = account;
            attributes.label = kService;
            attributes.data = data;
            attributes.access = security::KeychainAccess{
                QStringLiteral("Wyndlark hotspot password"),
                {security::TrustedApplication{QStringLiteral("digest-of-another-build")}}};
            return SecurityItems::add(attributes);
        });
        ASSERT_EQ(status, security::kSuccess);
    }
    // Edits the simulated keychain's saved state directly and asserts that the write took, for
    // example to lock a keychain or queue answers to prompts.
    void changeState(const std::function<void(KeychainState&)>& change) {
        ASSERT_TRUE(KeychainState::update(m_machine.root(), change));
    }
    // Reads the state afresh on each call, so every assertion sees what the last keychain call
    // left behind.
    KeychainState state() const { return KeychainState::read(m_machine.root()).value(); }
    // Keeps only one service's items, for example separating a leftover kStaging item from the
    // kService one.
    std::vector<KeychainState::Item> items(const QString& service) const {
        std::vector<KeychainState::Item> found;
        for (const auto& item : state().items) {
            if (item.service == service) {
                found.push_back(item);
            }
        }
        return found;
    }

    testkit::SimulatedMachine m_machine;
    KeychainQueue m_queue;
    // Used only inside onQueue lambdas, on the keychain queue.
    KeychainStore m_store;
};

TEST_F(KeychainStoreTest, RoundTripsAnyPasswordUnderAnyNetworkName) {
    // Quotes, backslashes, shell metacharacters, CR/LF line ends, four-byte UTF-8 characters and
    // leading or trailing spaces must all come back byte for byte.
    const QString passwords[] = {
        QStringLiteral("plain"),
        QStringLiteral("it's \"quoted\" \\ and; $(id) `id`"),
        QStringLiteral("line one\nline two\r\n"),
        QStringLiteral("🔐 four-byte 𝄞 and é"),
        QStringLiteral(" spaces kept "),
    };
    const QString networks[] = {QStringLiteral("Café 📶"), QStringLiteral("iPhone (Ana)"),
                                QStringLiteral("ネットワーク")};
    // Each set on the same network overwrites the last one, so 3 networks × 5 passwords leave 3
    // items, not 15.
    for (const QString& network : networks) {
        for (const QString& secret : passwords) {
            ASSERT_TRUE(set(network, secret).has_value());
            EXPECT_EQ(get(network), password(secret));
        }
    }
    const auto stored = items(kService);
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& item : stored) {
        EXPECT_EQ(item.label, kService);
        EXPECT_EQ(item.keychain, QStringLiteral("login"));
        EXPECT_EQ(item.descriptor, QStringLiteral("Wyndlark hotspot password"));
        // Exactly one trusted application, this one, with no other digest added.
        EXPECT_EQ(item.trusted, QStringList{SecurityItems::thisApplicationDigest()});
    }
    // No step of the round trips raised a prompt.
    EXPECT_TRUE(state().prompts.empty());
    // An account never written reads as no password, not as an error.
    EXPECT_EQ(get(QStringLiteral("nobody")), noPassword());
}

TEST_F(KeychainStoreTest, InvalidUtf8ReadsBackWithReplacementCharacters) {
    const security::Status status = onQueue([] {
        security::ItemAttributes attributes;
        attributes.service = kService;
        attributes.account = QStringLiteral("net");
        // Written straight through SecurityItems, bypassing the store. The two bytes are not valid
        // UTF-8, so each one reads back as U+FFFD.
        attributes.data = QByteArray("ok\xff\xfe", 4);
        return SecurityItems::add(attributes);
    });
    ASSERT_EQ(status, security::kSuccess);
    EXPECT_EQ(get(QStringLiteral("net")), password(QStringLiteral("ok\uFFFD\uFFFD")));
}

TEST_F(KeychainStoreTest, ReplacesAnotherBuildsItemWithoutAPrompt) {
    addForeignItem(kService, QStringLiteral("net"), "old secret");
    // A staging item left by an earlier attempt of another build too.
    addForeignItem(kStaging, QStringLiteral("net"), "half done");
    // Reads do not prompt, so the item that only another build trusts is reported as unreadable.
    EXPECT_EQ(get(QStringLiteral("net")),
              std::unexpected(KeychainError{security::kInteractionNotAllowed}));

    // The set still succeeds without a prompt. Afterwards exactly one item remains, labelled and
    // trusted as this build's, and the stale staging item is gone.
    ASSERT_TRUE(set(QStringLiteral("net"), QStringLiteral("new secret")).has_value());
    EXPECT_EQ(get(QStringLiteral("net")), password(QStringLiteral("new secret")));
    const auto stored = items(kService);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().label, kService);
    EXPECT_EQ(stored.front().trusted, QStringList{SecurityItems::thisApplicationDigest()});
    EXPECT_TRUE(items(kStaging).empty());
    EXPECT_TRUE(state().prompts.empty());
}

TEST_F(KeychainStoreTest, UpdatesItsOwnItemAndRemovesALeftoverStagingItem) {
    ASSERT_TRUE(set(QStringLiteral("net"), QStringLiteral("one")).has_value());
    addForeignItem(kStaging, QStringLiteral("net"), "stale");
    // back() is the staging item, because it was added last.
    changeState([](KeychainState& state) {
        // The staging item is readable; only the quiet delete of it is tested here.
        state.items.back().trusted = QStringList{SecurityItems::thisApplicationDigest()};
    });
    ASSERT_TRUE(set(QStringLiteral("net"), QStringLiteral("two")).has_value());
    EXPECT_EQ(get(QStringLiteral("net")), password(QStringLiteral("two")));
    EXPECT_EQ(items(kService).size(), 1u);
    EXPECT_TRUE(items(kStaging).empty());
}

// Answers are used one per prompt, in order. The first set meets "stayLocked" and fails after one
// prompt; the second meets "unlock" and succeeds after a second prompt.
TEST_F(KeychainStoreTest, ALockedKeychainIsAskedToUnlockOncePerSet) {
    ASSERT_TRUE(set(QStringLiteral("net"), QStringLiteral("one")).has_value());
    changeState([](KeychainState& state) {
        state.keychains.front().locked = true;
        state.unlockAnswers = {QStringLiteral("stayLocked"), QStringLiteral("unlock")};
        state.accessAnswers = {QStringLiteral("allow")};
    });
    // Reads never prompt.
    EXPECT_EQ(get(QStringLiteral("net")),
              std::unexpected(KeychainError{security::kInteractionNotAllowed}));
    EXPECT_TRUE(state().prompts.empty());

    EXPECT_EQ(set(QStringLiteral("net"), QStringLiteral("two")),
              std::unexpected(KeychainError{security::kInteractionNotAllowed}));
    EXPECT_EQ(state().prompts.size(), 1u);

    ASSERT_TRUE(set(QStringLiteral("net"), QStringLiteral("two")).has_value());
    EXPECT_EQ(state().prompts.size(), 2u);
    EXPECT_EQ(get(QStringLiteral("net")), password(QStringLiteral("two")));
}

// With the keychain locked, adding a new item and deleting it each cost one unlock prompt. A
// cancelled unlock surfaces as kUserCanceled and leaves the item in place.
TEST_F(KeychainStoreTest, AddAndDeleteRetryOnceWithPrompts) {
    changeState([](KeychainState& state) {
        state.keychains.front().locked = true;
        state.unlockAnswers = {QStringLiteral("unlock")};
    });
    ASSERT_TRUE(set(QStringLiteral("new"), QStringLiteral("pw")).has_value());
    EXPECT_EQ(state().prompts.size(), 1u);

    changeState([](KeychainState& state) {
        state.keychains.front().locked = true;
        state.unlockAnswers = {QStringLiteral("unlock")};
    });
    ASSERT_TRUE(remove(QStringLiteral("new")).has_value());
    EXPECT_EQ(state().prompts.size(), 2u);
    EXPECT_TRUE(items(kService).empty());

    ASSERT_TRUE(set(QStringLiteral("new"), QStringLiteral("pw")).has_value());
    changeState([](KeychainState& state) {
        state.keychains.front().locked = true;
        state.unlockAnswers = {QStringLiteral("cancel")};
    });
    EXPECT_EQ(remove(QStringLiteral("new")),
              std::unexpected(KeychainError{security::kUserCanceled}));
    EXPECT_EQ(items(kService).size(), 1u);
}

TEST_F(KeychainStoreTest, DeleteRemovesTheItemAndItsStagingItem) {
    // Removing an account that has no item succeeds.
    ASSERT_TRUE(remove(QStringLiteral("nothing")).has_value());
    ASSERT_TRUE(set(QStringLiteral("net"), QStringLiteral("pw")).has_value());
    const security::Status staged = onQueue([] {
        security::ItemAttributes attributes;
        attributes.service = kStaging;
        attributes.account = QStringLiteral("net");
        attributes.data = "staged";
        return SecurityItems::add(attributes);
    });
    ASSERT_EQ(staged, security::kSuccess);
    ASSERT_TRUE(remove(QStringLiteral("net")).has_value());
    // Both the item and its staging copy are gone, so no item of any service is left.
    EXPECT_TRUE(state().items.empty());
    EXPECT_EQ(get(QStringLiteral("net")), noPassword());
}

TEST_F(KeychainStoreTest, AMissingLegacyFunctionFailsWithUnimplemented) {
    // Each legacy function is missing on its own in turn. set must then fail with kUnimplemented,
    // and a failure message names the function.
    for (const QString& function : {QStringLiteral("SecKeychainSetUserInteractionAllowed"),
                                    QStringLiteral("SecTrustedApplicationCreateFromPath"),
                                    QStringLiteral("SecAccessCreate")}) {
        changeState([&](KeychainState& state) { state.missingFunctions = {function}; });
        EXPECT_EQ(set(QStringLiteral("net"), QStringLiteral("pw")),
                  std::unexpected(KeychainError{security::kUnimplemented}))
            << function.toStdString();
    }
    // With the keychain locked, an item only another build trusts, and SecKeychainUnlock missing,
    // set also fails with kUnimplemented.
    addForeignItem(kService, QStringLiteral("net"), "x");
    changeState([](KeychainState& state) {
        state.missingFunctions = {QStringLiteral("SecKeychainUnlock")};
        state.keychains.front().locked = true;
    });
    EXPECT_EQ(set(QStringLiteral("net"), QStringLiteral("pw")),
              std::unexpected(KeychainError{security::kUnimplemented}));
    EXPECT_EQ(KeychainError{security::kUnimplemented}.errorDescription(),
              QStringLiteral("keychain: Function or operation not implemented."));
}

TEST_F(KeychainStoreTest, ThePromptSwitchIsPutBackAndAFailureToDoSoIsOnlyLogged) {
    testkit::LogCapture log;
    // The first write to the switch succeeds and the second, the one putting it back, fails. The
    // read still returns its result, and only an error line is logged.
    changeState([](KeychainState& state) {
        state.switchWriteStatuses = {0, security::kNotAvailable};
    });
    EXPECT_EQ(get(QStringLiteral("net")), noPassword());
    EXPECT_EQ(log.tagged(), QStringList{QStringLiteral(
                                "error: keychain prompt switch not put back: OSStatus -25291")});
    // The switch stayed off: put it back for the next tests.
    onQueue([] {
        SecurityItems::setUserInteractionAllowed(true);
        return true;
    });

    // When reading the switch fails, get returns that status as its error instead of going on.
    changeState([](KeychainState& state) { state.switchReadStatus = security::kParam; });
    EXPECT_EQ(get(QStringLiteral("net")), std::unexpected(KeychainError{security::kParam}));
}

TEST(KeychainErrorTest, ProblemsAndTheirTexts) {
    // Each of these three statuses maps to the Unreadable problem; the status -25300 maps to an
    // Error carrying its text.
    for (const std::int32_t status : {-25308, -25293, -25244}) {
        EXPECT_EQ(KeychainError{status}.problem(),
                  HotspotPasswordProblem(HotspotPasswordProblem::Unreadable{}));
    }
    const HotspotPasswordProblem notFound = KeychainError{-25300}.problem();
    EXPECT_EQ(notFound, HotspotPasswordProblem(HotspotPasswordProblem::Error{QStringLiteral(
                            "keychain: The specified item could not be found in the keychain.")}));
    // A status with no known text falls back to "OSStatus" followed by the number.
    EXPECT_EQ(KeychainError{12345}.errorDescription(), QStringLiteral("OSStatus 12345"));

    const HotspotPasswordProblem error = HotspotPasswordProblem::Error{QStringLiteral("boom")};
    EXPECT_EQ(error.menuLine(), QStringLiteral("\u26A0 Hotspot password unreadable: boom"));
    // The menu line must begin with U+26A0 encoded as UTF-8, followed by a space.
    EXPECT_EQ(error.menuLine().left(2).toUtf8(), QByteArray("\xe2\x9a\xa0 "));
    EXPECT_EQ(error.explanation(), QStringLiteral("The hotspot password can't be read: boom"));
    EXPECT_EQ(error.settingsNotice(),
              std::optional<QString>(QStringLiteral("The saved password can't be read: boom")));
    const HotspotPasswordProblem missing = HotspotPasswordProblem::Missing{};
    // Missing has no settings notice, unlike Error.
    EXPECT_EQ(missing.settingsNotice(), std::nullopt);
    EXPECT_EQ(missing.menuLine(),
              QStringLiteral("\u26A0 Hotspot password not saved: enter it in Settings"));
    EXPECT_EQ(HotspotPasswordProblem(HotspotPasswordProblem::Unreadable{}).menuLine(),
              QStringLiteral("\u26A0 Hotspot password unreadable by this build: enter it again in "
                             "Settings"));
}

// The SSID is read through the lambda on every call, so assigning m_ssid between calls stands in
// for joining another network. m_keychain is a second store over the same simulated keychain as
// m_store.
class HotspotSecretStoreTest : public KeychainStoreTest {
protected:
    std::shared_ptr<KeychainStore> m_keychain = std::make_shared<KeychainStore>();
    QString m_ssid;
    KeychainHotspotSecretStore m_hotspot{m_keychain, m_queue, [this] { return m_ssid; }};
};

TEST_F(HotspotSecretStoreTest, SwitchingNetworksRemovesThePreviousPassword) {
    // The surrounding spaces and the newline are trimmed, so the network selected is "Net A".
    m_ssid = QStringLiteral("  Net A\n");
    ASSERT_TRUE(testkit::finish(m_hotspot.save(QStringLiteral("pw-a"))).has_value());
    EXPECT_EQ(testkit::finish(m_hotspot.load()), password(QStringLiteral("pw-a")));
    EXPECT_EQ(m_hotspot.selectedSSID(), std::optional<QString>(QStringLiteral("Net A")));

    m_ssid = QStringLiteral("Net B");
    // Peeking selects nothing.
    EXPECT_EQ(testkit::finish(m_hotspot.peek()), noPassword());
    EXPECT_EQ(m_hotspot.selectedSSID(), std::optional<QString>(QStringLiteral("Net A")));

    // The change names the new network and the previous one, whose password was deleted. The
    // password " pw-b " itself is stored untrimmed.
    EXPECT_EQ(testkit::finish(m_hotspot.save(QStringLiteral(" pw-b "))),
              (HotspotPasswordChange{QStringLiteral("Net B"), QStringLiteral("Net A")}));
    EXPECT_EQ(get(QStringLiteral("Net A")), noPassword());
    EXPECT_EQ(get(QStringLiteral("Net B")), password(QStringLiteral(" pw-b ")));
    // A second save on the same network reports no previous network.
    EXPECT_EQ(testkit::finish(m_hotspot.save(QStringLiteral("pw-b2"))),
              (HotspotPasswordChange{QStringLiteral("Net B"), std::nullopt}));

    m_ssid = QStringLiteral("Net C");
    // Removing while on Net C still deletes the password of the selected Net B, and no items
    // remain.
    EXPECT_EQ(testkit::finish(m_hotspot.remove()),
              (HotspotPasswordChange{QStringLiteral("Net C"), QStringLiteral("Net B")}));
    EXPECT_TRUE(state().items.empty());
}

TEST_F(HotspotSecretStoreTest, LoadSelectsEvenWhenTheReadFails) {
    addForeignItem(kService, QStringLiteral("Net A"), "x");
    m_ssid = QStringLiteral(" Net A ");
    // The read fails because the item only another build trusts cannot be read, yet the trimmed
    // SSID is selected anyway.
    EXPECT_EQ(testkit::finish(m_hotspot.load()),
              std::unexpected(KeychainError{security::kInteractionNotAllowed}));
    EXPECT_EQ(m_hotspot.selectedSSID(), std::optional<QString>(QStringLiteral("Net A")));
}

TEST_F(HotspotSecretStoreTest, NoPasswordIsWrittenInTheClearAnywhere) {
    // A random value per run, so a match in a file or log can only come from this test.
    const QString secret = QStringLiteral("Wl-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The log file is written as the application writes it, alongside the recorder.
        testkit::LogCapture log({std::make_shared<LogFile>()});
        m_ssid = QStringLiteral("Net A");
        ASSERT_TRUE(testkit::finish(m_hotspot.save(secret)).has_value());
        addForeignItem(kService, QStringLiteral("Net B"), "x");
        m_ssid = QStringLiteral("Net B");
        ASSERT_TRUE(testkit::finish(m_hotspot.save(secret + QStringLiteral("-b"))).has_value());
        EXPECT_EQ(testkit::finish(m_hotspot.load()), password(secret + QStringLiteral("-b")));
        changeState([](KeychainState& state) {
            state.switchWriteStatuses = {0, security::kNotAvailable};
        });
        EXPECT_EQ(testkit::finish(m_hotspot.peek()), password(secret + QStringLiteral("-b")));
        onQueue([] {
            SecurityItems::setUserInteractionAllowed(true);
            return true;
        });
        EXPECT_FALSE(log.tagged().isEmpty());
        for (const QString& line : log.tagged()) {
            EXPECT_FALSE(line.contains(secret));
        }
    }
    const QByteArray needle = secret.toUtf8();
    int files = 0;
    // Every file, hidden and system files included, under the machine root and the Secret Service
    // home is searched recursively.
    for (const QString& folder : {m_machine.root(), testkit::SecretServiceEnvironment::home()}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                ++files;
                const QByteArray contents = file.readAll();
                EXPECT_FALSE(contents.contains(needle)) << file.fileName().toStdString();
                // The secret is ASCII, so its Latin-1 bytes equal its UTF-8 bytes; their base64
                // form is searched for too.
                EXPECT_FALSE(contents.contains(secret.toLatin1().toBase64()))
                    << file.fileName().toStdString();
            }
        }
    }
    // The machine's state, the keyring and the log file were all looked at.
    EXPECT_GE(files, 4);
    // Confirms the log file was actually written, so the scan above covered it.
    EXPECT_TRUE(QFile::exists(testkit::SecretServiceEnvironment::home() +
                              QStringLiteral("/wyndlark/Logs/wyndlark.log")));
}

TEST(InMemoryHotspotSecretStoreTest, KeepsThePasswordAndNamesNoNetwork) {
    InMemoryHotspotSecretStore store;
    // The in-memory store has no network, so save and remove report an empty change, and a load
    // after remove finds nothing.
    EXPECT_EQ(testkit::finish(store.save(QStringLiteral("pw"))), HotspotSecretStore::Change{});
    EXPECT_EQ(testkit::finish(store.peek()), password(QStringLiteral("pw")));
    EXPECT_EQ(testkit::finish(store.remove()), HotspotSecretStore::Change{});
    EXPECT_EQ(testkit::finish(store.load()), noPassword());
}

TEST(FakeKeychainStoreTest, StoresInMemoryAndRecordsDeletes) {
    FakeKeychainStore fake;
    ASSERT_TRUE(fake.set(kService, QStringLiteral("a"), QStringLiteral("pw")).has_value());
    // An account marked unreadable fails get with kAuthFailed. Each delete is recorded as
    // "service/account".
    fake.setUnreadable(kService, QStringLiteral("b"));
    EXPECT_EQ(fake.get(kService, QStringLiteral("b")),
              std::unexpected(KeychainError{security::kAuthFailed}));
    ASSERT_TRUE(fake.remove(kService, QStringLiteral("a")).has_value());
    EXPECT_EQ(fake.deletes(), QStringList{kService + QStringLiteral("/a")});
}

} // namespace
} // namespace wyndlark
