/*
 * Tests a notification center that broadcasts and receives D-Bus signals on a private bus started
 * for each test. Senders send signals on the center's own path, interface and member, and the
 * fixture records every notification the center's received signal carries. settle() sends a marker
 * and pumps the event loop until it comes back, so signals sent before it have been handled. It
 * then strips the markers from the record. The tests check which argument shapes are delivered
 * with the sender's uid and pid, how posts from a sender not yet identified are reduced to the
 * newest of each name, and how a sender that leaves is forgotten.
 */
#include "platform/DistributedNotificationCenter.h"
#include "support/EventLoop.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace wyndlark::platform {
namespace {

// These three names are the ones the fixture's center listens to; the "a name nobody listens to"
// case checks that any other name is not delivered.
const QString kHello = QStringLiteral("app.wyndlark.test.hello");
const QString kActivity = QStringLiteral("app.wyndlark.test.activity");
const QString kMarker = QStringLiteral("app.wyndlark.test.marker");

// Addresses the signal exactly as the center's own posts are addressed, so the center takes it as
// a notification; the arguments carry the name first, then an optional object.
QDBusMessage signalWith(const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createSignal(QString::fromLatin1(DistributedNotificationCenter::kPath),
                                   QString::fromLatin1(DistributedNotificationCenter::kInterface),
                                   QString::fromLatin1(DistributedNotificationCenter::kMember));
    message.setArguments(arguments);
    return message;
}

// Returns once the bus has routed everything `connection` sent before: the bus answers in order.
void flush(const QDBusConnection& connection) {
    const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    // A fatal assertion here returns from flush only; gtest records the failure, but the caller
    // keeps running.
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

class DistributedNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty address means the private daemon did not come up, and a fatal failure in SetUp
        // skips the test body.
        ASSERT_FALSE(m_bus.address().isEmpty()) << "dbus-daemon did not start";
        // The center is given the first connection, "connection-0".
        m_center = std::make_unique<DistributedNotificationCenter>(
            connect(), QStringList{kHello, kActivity, kMarker});
        ASSERT_TRUE(m_center->isConnected());
        // Every delivered notification is appended here; tests clear m_heard between cases, and
        // settle() removes the markers.
        QObject::connect(m_center.get(), &DistributedNotificationCenter::received,
                         [this](const DistributedNotification& notification) {
                             m_heard.push_back(notification);
                         });
    }

    void TearDown() override {
        // The center is destroyed first, so it is gone before the named connections it and the
        // senders use are dropped.
        m_center.reset();
        for (const QString& name : m_connections) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    QDBusConnection connect() {
        // Names follow the count so far: "connection-0", "connection-1" and so on. Qt hands back
        // an existing connection for a name it already knows, so distinct names give each caller
        // its own connection.
        const QString name = QStringLiteral("connection-%1").arg(m_connections.size());
        m_connections << name;
        return QDBusConnection::connectToBus(m_bus.address(), name);
    }

    // Posts the marker from a connection of its own and waits for it: everything sent before it has
    // been dealt with by then, the bus answering the center's questions in order.
    void settle() {
        const QDBusConnection marker = connect();
        marker.send(signalWith({kMarker}));
        const auto markers = [this] {
            return std::ranges::count(m_heard, kMarker, &DistributedNotification::name);
        };
        // Waiting for one more marker than were already counted tolerates earlier markers, and a
        // marker that never arrives fails the test through the asserted pumpUntil.
        const auto before = markers();
        ASSERT_TRUE(testkit::pumpUntil([&] { return markers() > before; }));
        std::erase_if(m_heard, [](const auto& n) { return n.name == kMarker; });
    }

    testkit::PrivateSessionBus m_bus;
    QStringList m_connections;
    std::unique_ptr<DistributedNotificationCenter> m_center;
    std::vector<DistributedNotification> m_heard;
};

TEST_F(DistributedNotificationCenterTest, DeliversTheNameAndATextObjectWithTheSendersCredentials) {
    // The case's object is expected only for a string wrapped in a D-Bus variant; a number, or a
    // bare string, still gets the notification delivered but with no object.
    struct Case {
        const char* what;
        QVariantList arguments;
        bool heard;
        std::optional<QString> object;
    };
    const std::vector<Case> cases{
        {"a text",
         {kActivity, QVariant::fromValue(QDBusVariant(QStringLiteral("{}")))},
         true,
         QStringLiteral("{}")},
        {"no object", {kHello}, true, std::nullopt},
        {"a number", {kHello, QVariant::fromValue(QDBusVariant(5))}, true, std::nullopt},
        {"a text outside a variant", {kHello, QStringLiteral("bare")}, true, std::nullopt},
        {"an empty text", {kHello, QVariant::fromValue(QDBusVariant(QString()))}, true, QString()},
        {"a name nobody listens to",
         {QStringLiteral("app.wyndlark.other"), QVariant::fromValue(QDBusVariant(QString()))},
         false,
         std::nullopt},
        {"a name that is no text", {7}, false, std::nullopt},
        {"nothing at all", {}, false, std::nullopt},
    };
    // A single sender serves every case, so from the second case on it is already known to the
    // center.
    const QDBusConnection sender = connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_heard.clear();
        sender.send(signalWith(c.arguments));
        // settle is what makes the zero count meaningful for undelivered cases: the case's signal
        // has been handled or dropped by the time the marker returns.
        settle();
        ASSERT_EQ(m_heard.size(), c.heard ? 1U : 0U);
        if (c.heard) {
            // The uid and pid are the test process's own, because the sender and the center live
            // in the same process.
            EXPECT_EQ(m_heard[0].name, c.arguments[0].toString());
            EXPECT_EQ(m_heard[0].object, c.object);
            EXPECT_EQ(m_heard[0].senderUid, ::getuid());
            EXPECT_EQ(m_heard[0].senderPid, ::getpid());
        }
    }

    // What the center posts itself, it hears as every other process does.
    m_heard.clear();
    // These posts go out through the center's own connection, and the center hears them back; the
    // second post checks that no object stays no object.
    m_center->post(kActivity, QStringLiteral("mine"));
    m_center->post(kHello, std::nullopt);
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_heard.size() == 2; }));
    EXPECT_EQ(m_heard[0].object, QStringLiteral("mine"));
    EXPECT_EQ(m_heard[1].object, std::nullopt);
}

TEST_F(DistributedNotificationCenterTest,
       AnUnknownSenderKeepsOnlyItsNewestOfEachNameUntilTheBusAnswers) {
    const QDBusConnection sender = connect();
    // Builds an activity post whose object is the given text.
    const auto activity = [](const char* text) {
        return signalWith(
            {kActivity, QVariant::fromValue(QDBusVariant(QString::fromLatin1(text)))});
    };
    // All on the bus before the center hears the first, so all arrive while it asks about the
    // sender.
    sender.send(signalWith({kHello}));
    for (const char* text : {"1", "2", "3"}) {
        sender.send(activity(text));
    }
    // flush puts all four signals on the bus before settle sends its marker.
    flush(sender);
    settle();
    // Only the hello and the newest activity, "3", are delivered; "1" and "2" were replaced while
    // the sender was still unknown.
    ASSERT_EQ(m_heard.size(), 2U);
    EXPECT_EQ(m_heard[0].name, kHello);
    EXPECT_EQ(m_heard[1].object, QStringLiteral("3"));

    // Once known, every post goes through at once.
    m_heard.clear();
    sender.send(activity("4"));
    sender.send(activity("5"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_heard.size() == 2; }));
    EXPECT_EQ(m_heard[1].object, QStringLiteral("5"));
}

TEST_F(DistributedNotificationCenterTest,
       ASenderThatLeavesIsForgottenAndWhatItLeftUnvouchedIsDropped) {
    // It leaves after the bus has its post but before the center could ask who sent it.
    const QString hasty = QStringLiteral("hasty");
    {
        // Opened directly rather than through connect(), so the test can drop it itself; TearDown
        // does not track this name.
        const QDBusConnection sender = QDBusConnection::connectToBus(m_bus.address(), hasty);
        sender.send(signalWith({kHello}));
        flush(sender);
    }
    // The sender is gone before the center can identify it, so its post is dropped and m_heard
    // stays empty.
    QDBusConnection::disconnectFromBus(hasty);
    settle();
    EXPECT_TRUE(m_heard.empty());

    // The count is taken as a baseline because the center may already know other senders at this
    // point.
    const qsizetype known = m_center->knownSendersForTesting();
    const QString brief = QStringLiteral("brief");
    {
        const QDBusConnection sender = QDBusConnection::connectToBus(m_bus.address(), brief);
        sender.send(signalWith({kHello}));
        ASSERT_TRUE(testkit::pumpUntil([&] { return m_heard.size() == 1; }));
        // Hearing the post means the sender was identified, which adds exactly one known sender.
        EXPECT_EQ(m_center->knownSendersForTesting(), known + 1);
    }
    QDBusConnection::disconnectFromBus(brief);
    // After the disconnect, the count falls back to the baseline once the center notices the
    // sender has left.
    EXPECT_TRUE(testkit::pumpUntil([&] { return m_center->knownSendersForTesting() == known; }));
}

TEST(DistributedNotificationCenterWithoutBusTest, PostsAndHearsNothing) {
    // A socket path that does not exist gives a connection that is not connected; the center is
    // still built, and post is called to check it runs without a bus.
    DistributedNotificationCenter center(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                      QStringLiteral("nowhere")),
        {kHello});
    EXPECT_FALSE(center.isConnected());
    center.post(kHello, std::nullopt);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace
} // namespace wyndlark::platform
