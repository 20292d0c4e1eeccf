#include "app/ui/island/IslandActivity.h"
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/island/IslandPeers.h"
#include "platform/DistributedNotificationCenter.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

namespace wyndlark::ui {
namespace {

using namespace std::chrono_literals;

// What a peer last said it agrees on.
struct PeerState {
    QString role;
    std::optional<int> slot;
    double pill = 0;
    QStringList others;
};

std::ostream& operator<<(std::ostream& out, const PeerState& state) {
    return out << "role=" << state.role.toStdString()
               << " slot=" << (state.slot ? std::to_string(*state.slot) : "none")
               << " others=" << state.others.join(QLatin1Char(',')).toStdString();
}

// One wyndlark-island-peer on the test's bus.
class Peer {
public:
    // Reaping::never: the peer's parent never waits for it, so once ended it lingers as a zombie,
    // which signal 0 still finds: only its own last word can tell its peers it has gone.
    enum class Reaping { byParent, never };

    explicit Peer(const QString& busAddress, Reaping reaping = Reaping::byParent)
        : m_reaping(reaping) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(environment);
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/wyndlark-island-peer");
        if (reaping == Reaping::byParent) {
            m_process.start(program, {});
        } else {
            // A background job's input is /dev/null unless it is given another.
            m_process.start(QStringLiteral("sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("exec 3<&0; \"$0\" <&3 3<&- & exec sleep 600 3<&-"),
                             program});
        }
        testkit::pumpUntil([&] {
            read();
            return !m_key.isEmpty() || m_process.state() == QProcess::NotRunning;
        });
    }

    ~Peer() {
        if (m_process.state() != QProcess::NotRunning) {
            // The peer ends at the end of its input; the parent that never reaps is only waiting.
            m_process.closeWriteChannel();
            if (m_reaping == Reaping::never || !m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    [[nodiscard]] bool isReady() const { return !m_key.isEmpty(); }
    [[nodiscard]] const QString& key() const { return m_key; }
    [[nodiscard]] pid_t pid() const { return m_key.section(QLatin1Char('#'), -1).toInt(); }
    [[nodiscard]] QString bundle() const { return m_key.section(QLatin1Char('#'), 0, 0); }
    [[nodiscard]] const PeerState& state() const { return m_state; }

    void send(const QString& command) { m_process.write((command + QLatin1Char('\n')).toUtf8()); }

    // Waits until the peer says it is in a state that `holds`.
    bool waitFor(const std::function<bool(const PeerState&)>& holds,
                 std::chrono::milliseconds limit = 10s) {
        return testkit::pumpUntil(
            [&] {
                read();
                return holds(m_state);
            },
            limit);
    }

    void killHard() {
        ::kill(pid(), SIGKILL);
        // Reaped, as the process's parent would: a zombie still answers signal 0.
        m_process.waitForFinished(5000);
    }

private:
    void read() {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("ready "))) {
                m_key = line.mid(6);
            } else if (line.startsWith(QStringLiteral("state "))) {
                m_state = parse(line);
            }
        }
    }

    static PeerState parse(const QString& line) {
        PeerState state;
        for (const QString& field : line.split(QLatin1Char(' '))) {
            const QString value = field.section(QLatin1Char('='), 1);
            if (field.startsWith(QStringLiteral("role="))) {
                state.role = value;
            } else if (field.startsWith(QStringLiteral("slot=")) && value != "none") {
                state.slot = value.toInt();
            } else if (field.startsWith(QStringLiteral("pill="))) {
                state.pill = value.toDouble();
            } else if (field.startsWith(QStringLiteral("others="))) {
                state.others = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            }
        }
        return state;
    }

    Reaping m_reaping;
    QProcess m_process;
    QString m_key;
    PeerState m_state;
};

std::function<bool(const PeerState&)> is(const char* role, std::optional<int> slot,
                                         QStringList others) {
    others.sort();
    return [=](const PeerState& state) {
        return state.role == QLatin1String(role) && state.slot == slot && state.others == others;
    };
}

std::function<bool(const PeerState&)> knows(const QString& key, bool known = true) {
    return [=](const PeerState& state) { return state.others.contains(key) == known; };
}

IslandActivity activity(const QString& bundle, pid_t pid, bool alive = true,
                        std::int64_t priority = 1) {
    return {.bundle = bundle,
            .pid = static_cast<std::int32_t>(pid),
            .priority = alive ? priority : 0,
            .startedAt = alive ? runtime::wallTime(1000.0) : IslandActivity::distantPast(),
            .alive = alive,
            .presenting = false,
            .trailing = std::nullopt};
}

QString json(const IslandActivity& value) {
    return QString::fromUtf8(*value.toJson());
}

// The activity's JSON grown to exactly `bytes` with a key no reader knows.
QString paddedTo(const IslandActivity& value, qsizetype bytes) {
    QString text = json(value);
    text.chop(1);
    const qsizetype padding = bytes - text.size() - qsizetype(sizeof(R"(,"pad":""})") - 1);
    return text + QStringLiteral(R"(,"pad":")") + QString(padding, QLatin1Char('x')) +
           QStringLiteral("\"}");
}

class IslandPeersOverBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_bus.address().isEmpty()) << "dbus-daemon did not start";
    }

    void TearDown() override {
        m_outsiders.clear();
        for (const QString& name : m_connections) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    std::unique_ptr<Peer> start(Peer::Reaping reaping = Peer::Reaping::byParent) {
        auto peer = std::make_unique<Peer>(m_bus.address(), reaping);
        EXPECT_TRUE(peer->isReady()) << "the peer did not start";
        return peer;
    }

    // A process on the bus that is no peer: this test's own, on a connection of its own that stays
    // open, so what it sends is always vouched for with this process's pid.
    platform::DistributedNotificationCenter& outsider() {
        const QString name = QStringLiteral("outsider-%1").arg(m_connections.size());
        m_connections << name;
        m_outsiders.push_back(std::make_unique<platform::DistributedNotificationCenter>(
            QDBusConnection::connectToBus(m_bus.address(), name), QStringList{}));
        return *m_outsiders.back();
    }

    // dbus-send as an attacker would use it: one signal, then gone. With `ownPid` the text's
    // "PID" is replaced by dbus-send's own pid, which it names truthfully.
    void dbusSend(const QString& text, bool ownPid = false) {
        const QString command =
            QStringLiteral("exec dbus-send --address=\"$BUS\" --type=signal %1 %2.%3 string:%4 "
                           "variant:string:\"$TEXT\"")
                .arg(QString::fromLatin1(platform::DistributedNotificationCenter::kPath),
                     QString::fromLatin1(platform::DistributedNotificationCenter::kInterface),
                     QString::fromLatin1(platform::DistributedNotificationCenter::kMember),
                     IslandCoordinator::activityName());
        QProcess send;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BUS"), m_bus.address());
        environment.insert(QStringLiteral("TEXT"), text);
        send.setProcessEnvironment(environment);
        send.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    ownPid
                        ? QStringLiteral("TEXT=$(echo \"$TEXT\" | sed \"s/PID/$$/\"); ") + command
                        : command});
        ASSERT_TRUE(send.waitForFinished(10000));
        ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    }

    testkit::PrivateSessionBus m_bus;
    QStringList m_connections;
    std::vector<std::unique_ptr<platform::DistributedNotificationCenter>> m_outsiders;
};

TEST_F(IslandPeersOverBusTest, TwoPeersLearnEachOtherByHelloAndAgreeOnLeaderAndSlot) {
    auto a = start();
    a->send(QStringLiteral("update 1 1 1000"));
    ASSERT_TRUE(a->waitFor(is("leader", std::nullopt, {})));

    // The newcomer has said nothing but hello: it learns the running peer from its answer.
    auto b = start();
    ASSERT_TRUE(b->waitFor(is("inactive", std::nullopt, {a->key()})));

    // The later start leads; the other gets the first bubble.
    b->send(QStringLiteral("update 1 1 2000"));
    EXPECT_TRUE(b->waitFor(is("leader", std::nullopt, {a->key()})));
    EXPECT_TRUE(a->waitFor(is("follower", 0, {b->key()})));

    // The leader's reach sets the pill for both.
    b->send(QStringLiteral("trailing 46"));
    EXPECT_TRUE(a->waitFor([](const PeerState& s) { return s.pill == 46; }));

    // Equal in all but the key: the key that sorts first as text leads, for both alike.
    b->send(QStringLiteral("update 1 1 1000"));
    const bool aLeads = a->key() < b->key();
    EXPECT_TRUE(a->waitFor(
        is(aLeads ? "leader" : "follower", aLeads ? std::nullopt : std::optional(0), {b->key()})));
    EXPECT_TRUE(b->waitFor(
        is(aLeads ? "follower" : "leader", aLeads ? std::optional(0) : std::nullopt, {a->key()})));
}

TEST_F(IslandPeersOverBusTest, APeerKilledWithoutAWordIsGoneWithinFourSeconds) {
    auto a = start();
    auto b = start();
    a->send(QStringLiteral("update 1 1 1000"));
    b->send(QStringLiteral("update 1 1 2000"));
    ASSERT_TRUE(a->waitFor(is("follower", 0, {b->key()})));

    b->killHard();
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(a->waitFor(is("leader", std::nullopt, {}), 10s));
    EXPECT_LE(since.elapsed(), 4000);
}

TEST_F(IslandPeersOverBusTest, AQuittingPeerIsDroppedAtOnceByItsLastWord) {
    auto a = start();
    auto b = start(Peer::Reaping::never);
    a->send(QStringLiteral("update 1 1 1000"));
    b->send(QStringLiteral("update 1 1 2000"));
    ASSERT_TRUE(a->waitFor(is("follower", 0, {b->key()})));

    b->send(QStringLiteral("quit"));
    EXPECT_TRUE(a->waitFor(is("leader", std::nullopt, {})));
}

TEST_F(IslandPeersOverBusTest, NoProcessSpeaksForAnotherOrForAProcessGroup) {
    auto a = start();
    auto b = start();
    a->send(QStringLiteral("update 1 1 2000"));
    b->send(QStringLiteral("update 1 1 1000"));
    ASSERT_TRUE(a->waitFor(is("leader", std::nullopt, {b->key()})));
    const QString bundle = b->bundle();

    // Each would evict b, or take the lead for good (pid 0 and -1 name process groups, which
    // signal 0 would find alive for ever).
    const std::vector<IslandActivity> forgeries{
        activity(bundle, b->pid(), false),
        activity(bundle, 1, true, 1'000'000),
        activity(bundle, 0, true, 1'000'000),
        activity(bundle, -1, true, 1'000'000),
    };
    auto& stays = outsider();
    for (const IslandActivity& forged : forgeries) {
        dbusSend(json(forged));
        stays.post(IslandCoordinator::activityName(), json(forged));
    }
    // Then the outsider speaks for itself, truthfully: by the time that is taken, every forgery
    // sent before it has been judged (the bus answers a peer's questions about senders in order).
    const IslandActivity honest = activity(QStringLiteral("outsider"), ::getpid(), true, 0);
    outsider().post(IslandCoordinator::activityName(), json(honest));
    ASSERT_TRUE(a->waitFor(knows(honest.key())));
    EXPECT_TRUE(a->waitFor(is("leader", std::nullopt, {b->key(), honest.key()})));

    // A sender gone before the peer could ask who it was leaves nothing behind: it either was
    // never taken or is swept with its process.
    const IslandActivity hasty = activity(QStringLiteral("hasty"), 0);
    dbusSend(json(hasty).replace(QStringLiteral("\"pid\":0"), QStringLiteral("\"pid\":PID")), true);
    EXPECT_TRUE(a->waitFor(is("leader", std::nullopt, {b->key(), honest.key()}), 5s));
}

TEST_F(IslandPeersOverBusTest, ATextOverFourKibibytesIsIgnored) {
    auto a = start();
    a->send(QStringLiteral("update 1 1 2000"));
    ASSERT_TRUE(a->waitFor(is("leader", std::nullopt, {})));
    auto& sender = outsider();
    const IslandActivity big = activity(QStringLiteral("big"), ::getpid());
    const IslandActivity fits = activity(QStringLiteral("fits"), ::getpid(), true, 0);
    sender.post(IslandCoordinator::activityName(),
                paddedTo(big, IslandCoordinator::kMaxTextBytes + 1));
    sender.post(IslandCoordinator::activityName(),
                paddedTo(fits, IslandCoordinator::kMaxTextBytes));
    ASSERT_TRUE(a->waitFor(knows(fits.key())));
    EXPECT_FALSE(a->state().others.contains(big.key()));
}

// One process announcing more bundles than the table holds, under its own pid, before and after
// a newcomer arrives: it would fill one peer's table but not the newcomer's, which would then
// lead on its own while the other, blind to it, led too. It holds one place in each table.
TEST_F(IslandPeersOverBusTest, OneProcessInventingBundlesCannotCrowdOutANewcomer) {
    auto a = start();
    a->send(QStringLiteral("update 1 1 1000"));
    ASSERT_TRUE(a->waitFor(is("leader", std::nullopt, {})));
    auto& crowd = outsider();
    const auto announceCrowd = [&](const QString& prefix) {
        IslandActivity last;
        for (int n = 0; n <= IslandCoordinator::kMaxPeers; ++n) {
            last = activity(prefix + QString::number(n), ::getpid(), true, 0);
            crowd.post(IslandCoordinator::activityName(), json(last));
        }
        return last;
    };
    const IslandActivity before = announceCrowd(QStringLiteral("before"));
    ASSERT_TRUE(a->waitFor(knows(before.key())));
    EXPECT_EQ(a->state().others, QStringList{before.key()});

    auto b = start();
    const IslandActivity after = announceCrowd(QStringLiteral("after"));
    b->send(QStringLiteral("update 1 1 2000"));
    EXPECT_TRUE(a->waitFor(is("follower", 0, {after.key(), b->key()})));
    EXPECT_TRUE(b->waitFor(is("leader", std::nullopt, {a->key(), after.key()})));
}

TEST_F(IslandPeersOverBusTest, AFloodNeitherStallsNorSwaysThePeers) {
    auto a = start();
    auto b = start();
    a->send(QStringLiteral("update 1 1 2000"));
    b->send(QStringLiteral("update 1 1 1000"));
    ASSERT_TRUE(a->waitFor(is("leader", std::nullopt, {b->key()})));

    auto& flooder = outsider();
    const QString bundle = b->bundle();
    for (int n = 0; n < 5000; ++n) {
        flooder.post(IslandCoordinator::activityName(),
                     json(n % 2 == 0 ? activity(bundle, b->pid(), false)
                                     : activity(QStringLiteral("flood"), ::getpid(), true, n)));
        flooder.post(IslandCoordinator::helloName(), QStringLiteral("flood"));
    }
    flooder.post(IslandCoordinator::activityName(),
                 json(activity(QStringLiteral("flood"), ::getpid(), false)));

    // Both still answer a newcomer's hello, and agree as before. Every peer works through the
    // whole flood first, and the test reads every line it wrote meanwhile: a sanitized build on a
    // loaded machine takes a minute for that, which is no stall.
    auto c = start();
    EXPECT_TRUE(
        c->waitFor(is("inactive", std::nullopt, {a->key(), b->key()}), testkit::kStateLimit))
        << c->state();
    EXPECT_TRUE(a->waitFor(is("leader", std::nullopt, {b->key()}), testkit::kStateLimit))
        << a->state();
    EXPECT_TRUE(b->waitFor(is("follower", 0, {a->key()}), testkit::kStateLimit)) << b->state();
}

TEST(IslandPeersWithoutBusTest, IsAloneUnderItsExecutablesNameAndSweepsNothing) {
    runtime::ManualClock clock;
    const QString name = QStringLiteral("island-without-bus");
    {
        IslandPeers peers(clock, QDBusConnection::connectToBus(
                                     QStringLiteral("unix:path=/nonexistent/bus"), name));
        peers.coordinator().update(true, 1, std::nullopt);
        EXPECT_EQ(peers.coordinator().role(), IslandRole::leader);
        EXPECT_EQ(peers.coordinator().mine().key(), QStringLiteral("test_ui#%1").arg(::getpid()));
        EXPECT_EQ(clock.pendingCount(), 0U);
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace wyndlark::ui
