#include "app/shell/updates/LivePolicyFetcher.h"
#include "platform/NameResolution.h"
#include "platform/SimState.h"
#include "platform/TrustStore.h"
#include "support/EventLoop.h"
#include "support/ProgramRun.h"
#include "support/SimulatedMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace wyndlark {
namespace {

const QString kHost = QStringLiteral("policy.test.invalid");

// Certificates made once with openssl: a certificate authority the machine trusts and a server
// certificate it signed for kHost; one it signed for another name; and a self-signed one for
// kHost that nobody trusts.
class Certificates {
public:
    Certificates() {
        // Keeps only the first failing command and its stderr, so that a later step failing
        // because of an earlier one cannot hide the real cause.
        const auto run = [this](const QStringList& arguments) {
            const auto result = testkit::runProgram(QStringLiteral("openssl"), arguments);
            if (result.status != 0 && m_error.isEmpty()) {
                m_error = arguments.join(u' ') + QStringLiteral(": ") + result.err;
            }
        };
        // Every key is an unencrypted P-256 EC key. It has no passphrase, so PolicyServer can load
        // it directly as QSsl::Ec.
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // The authority must be built first, because each authority-signed call to issue reads
        // ca.pem and ca.key. The CA:TRUE and keyCertSign extensions are what allow it to sign the
        // server certificates.
        run(QStringList{"req", "-x509"} + ec +
            QStringList{"-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "2", "-subj",
                        "/CN=Wyndlark Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        issue("server", kHost, true);
        issue("other", QStringLiteral("other.test.invalid"), true);
        issue("untrusted", kHost, false);
    }

    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    // For byAuthority, issue makes a key and a signing request, then has the authority sign it
    // with the .ext file. That file sets the DNS subjectAltName, a non-CA constraint and
    // serverAuth. Otherwise the result is a two-day self-signed certificate that carries only the
    // subjectAltName.
    void issue(const QString& name, const QString& host, bool byAuthority) {
        QFile extensions(file(name + ".ext"));
        if (!extensions.open(QIODevice::WriteOnly)) {
            m_error = "could not write " + extensions.fileName();
            return;
        }
        extensions.write(("subjectAltName=DNS:" + host +
                          "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
                             .toUtf8());
        extensions.close();
        const QStringList key{
            "-newkey", "ec",      "-pkeyopt",         "ec_paramgen_curve:prime256v1",
            "-nodes",  "-keyout", file(name + ".key")};
        QStringList steps =
            byAuthority ? QStringList{"req"} + key +
                              QStringList{"-out", file(name + ".csr"), "-subj", "/CN=" + host}
                        : QStringList{"req", "-x509"} + key +
                              QStringList{"-out",    file(name + ".pem"),
                                          "-days",   "2",
                                          "-subj",   "/CN=" + host,
                                          "-addext", "subjectAltName=DNS:" + host};
        auto result = testkit::runProgram("openssl", steps);
        // Signing runs only if the key and request step succeeded. -CAcreateserial creates the
        // authority's serial file the first time it is needed.
        if (result.status == 0 && byAuthority) {
            result = testkit::runProgram(
                "openssl", {"x509", "-req", "-in", file(name + ".csr"), "-CA", file("ca.pem"),
                            "-CAkey", file("ca.key"), "-CAcreateserial", "-out",
                            file(name + ".pem"), "-days", "2", "-extfile", file(name + ".ext")});
        }
        if (result.status != 0 && m_error.isEmpty()) {
            m_error = "openssl: " + result.err;
        }
    }

    // Every file lives here and is removed when the suite deletes its Certificates object.
    QTemporaryDir m_dir;
    QString m_error;
};

// A secure server on the loopback address that answers every request with one canned reply, or
// stays silent. It records the request it read.
class PolicyServer : public QObject {
public:
    // If either the .pem or the .key file cannot be opened, the server listens with no local
    // certificate at all.
    PolicyServer(const Certificates& certificates, const QString& identity, QByteArray reply)
        : m_reply(std::move(reply)) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile certificate(certificates.file(identity + ".pem"));
        QFile key(certificates.file(identity + ".key"));
        if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            tls.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
            tls.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
        }
        m_server.setSslConfiguration(tls);
        // All accepted connections append to the same m_request, so request() holds whatever
        // reached this server. An empty m_reply means the server never writes anything, which is
        // how ASilentServerTimesOut gets a silent peer.
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (m_server.hasPendingConnections()) {
                auto* socket = static_cast<QSslSocket*>(m_server.nextPendingConnection());
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // A blank line ends the HTTP header block. A GET request carries no body, so
                    // the whole request has arrived at that point.
                    if (m_request.contains("\r\n\r\n") && !m_reply.isEmpty()) {
                        socket->write(m_reply);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // No port is given, so the system picks a free one; port() reports it for the URL.
        m_listening = m_server.listen(QHostAddress::LocalHost);
    }

    [[nodiscard]] bool isListening() const { return m_listening; }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] const QByteArray& request() const { return m_request; }

private:
    QSslServer m_server;
    QByteArray m_reply;
    QByteArray m_request;
    bool m_listening = false;
};

// Content-Length is the body's byte count; for example, a body of "{}" gives "Content-Length: 2".
// Connection: close matches the server hanging up after it replies.
QByteArray httpReply(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class PolicyRequestTest : public ::testing::Test {
protected:
    // The certificates are created once and shared by every test in the suite. SetUp checks
    // error() before each test uses them.
    static void SetUpTestSuite() { s_certificates = new Certificates; }
    static void TearDownTestSuite() {
        delete s_certificates;
        s_certificates = nullptr;
    }

    // m_machine is a fixture member, so each test starts from a fresh machine. When one test
    // deletes the authority file, that change does not reach later tests.
    void SetUp() override {
        ASSERT_TRUE(m_machine.error().isEmpty());
        ASSERT_TRUE(s_certificates->error().isEmpty()) << s_certificates->error().toStdString();
        ASSERT_TRUE(
            platform::SimState(platform::NameResolution::kConcern, m_machine.root())
                .write(platform::NameResolution::kDocument,
                       QJsonObject{{kHost, "127.0.0.1"}, {"other.test.invalid", "127.0.0.1"}})
                .has_value());
        const QString store = m_machine.root() + platform::TrustStore::kFolder;
        ASSERT_TRUE(QDir().mkpath(store));
        ASSERT_TRUE(QFile::copy(s_certificates->file("ca.pem"), store + "/wyndlark-test-ca.pem"));
    }

    // One request to `host` on a server with `identity` that answers `reply`.
    PolicyFetching::Result fetch(const QString& identity, const QByteArray& reply,
                                 const QString& host = kHost,
                                 runtime::Seconds timeout = LivePolicyFetcher::kTimeout) {
        // The previous server is destroyed here, so m_server->request() always describes the last
        // fetch only.
        m_server = std::make_unique<PolicyServer>(*s_certificates, identity, reply);
        EXPECT_TRUE(m_server->isListening());
        // The URL uses the host name rather than the address, so each request passes through both
        // the simulated name resolution and the certificate name check.
        LivePolicyFetcher fetcher(timeout,
                                  QUrl("https://" + host + ":" + QString::number(m_server->port()) +
                                       "/functions/v1/app-policy?app=wyndlark&platform=ios&mac=1"));
        return testkit::finish(fetcher.fetch());
    }

    static Certificates* s_certificates;
    testkit::SimulatedMachine m_machine;
    std::unique_ptr<PolicyServer> m_server;
};

Certificates* PolicyRequestTest::s_certificates = nullptr;

// Only status 200 returns a body, byte for byte. A 204 with no content and a 302 redirect are
// refused just like 404 and 500.
TEST_F(PolicyRequestTest, ABodyComesBackOnlyWithStatus200) {
    const QByteArray policy = R"({"app":"wyndlark","mac":{"build":7}})";
    const auto answered = fetch("server", httpReply("200 OK", policy));
    ASSERT_TRUE(answered.body.has_value()) << answered.body.error().description().toStdString();
    EXPECT_EQ(*answered.body, policy);
    EXPECT_TRUE(m_server->request().startsWith(
        "GET /functions/v1/app-policy?app=wyndlark&platform=ios&mac=1 HTTP/1.1\r\n"));
    // Header names are case-insensitive, so the check lowercases the whole request before
    // searching for the Accept line.
    EXPECT_TRUE(m_server->request().toLower().contains("\r\naccept: application/json\r\n"))
        << m_server->request().toStdString();

    for (const QByteArray& status : {QByteArray("404 Not Found"), QByteArray("500 Oops"),
                                     QByteArray("204 No Content"), QByteArray("302 Found")}) {
        const auto refused = fetch("server", httpReply(status, policy));
        ASSERT_FALSE(refused.body.has_value()) << status.toStdString();
        EXPECT_EQ(refused.body.error(), PolicyFetchError(PolicyBadServerResponse{}))
            << status.toStdString();
    }
}

// Both refusals are transport errors, and the request stays empty because the handshake failed
// before any HTTP was sent. The "other" certificate then succeeds for its own name, which shows
// its first refusal came from the name mismatch. After the authority file is removed, the next
// fetch fails, so the certificate folder is read again for each request.
TEST_F(PolicyRequestTest, OnlyACertificateTheMachineTrustsForTheHostNameIsAccepted) {
    const QByteArray reply = httpReply("200 OK", R"({"app":"wyndlark"})");
    // Self-signed for the right name; signed by the trusted authority for another name.
    for (const QString& identity : {QStringLiteral("untrusted"), QStringLiteral("other")}) {
        const auto refused = fetch(identity, reply);
        ASSERT_FALSE(refused.body.has_value()) << identity.toStdString();
        EXPECT_TRUE(refused.body.error().is<PolicyTransportError>())
            << refused.body.error().description().toStdString();
        EXPECT_TRUE(m_server->request().isEmpty()) << "nothing was sent to it";
    }
    EXPECT_TRUE(fetch("other", reply, "other.test.invalid").body.has_value())
        << "the same certificate is good for the name it carries";

    ASSERT_TRUE(
        QFile::remove(m_machine.root() + platform::TrustStore::kFolder + "/wyndlark-test-ca.pem"));
    EXPECT_FALSE(fetch("server", reply).body.has_value())
        << "trusted only while the machine trusts its authority";
}

// The name is missing from the resolution document, and the expected error names the host rather
// than coming from any outside lookup.
TEST_F(PolicyRequestTest, ANameTheMachineDoesNotKnowIsNeverLookedUpElsewhere) {
    const auto refused = fetch("server", httpReply("200 OK", "{}"), "unknown.test.invalid");
    ASSERT_FALSE(refused.body.has_value());
    EXPECT_EQ(refused.body.error().description(), "host not found: unknown.test.invalid");
}

// With an empty reply the server never answers, so only the 0.3-second timeout ends the fetch.
TEST_F(PolicyRequestTest, ASilentServerTimesOut) {
    const auto silent = fetch("server", {}, kHost, runtime::Seconds(0.3));
    ASSERT_FALSE(silent.body.has_value());
    EXPECT_EQ(silent.body.error(), PolicyFetchError(PolicyTimedOut{}));
}

// The first body is 18 bytes of JSON plus 1,048,576 spaces, and it is refused as a bad response.
// The second is 18 bytes of JSON plus 65,518 spaces, exactly 65,536 bytes in all, and it comes
// back intact.
TEST_F(PolicyRequestTest, AServerDoesNotDecideHowMuchTheApplicationReads) {
    // A valid policy padded with white space: only its size is wrong.
    QByteArray large = R"({"app":"wyndlark"})";
    large.append(QByteArray(1024 * 1024, ' '));
    const auto refused = fetch("server", httpReply("200 OK", large));
    ASSERT_FALSE(refused.body.has_value());
    EXPECT_EQ(refused.body.error(), PolicyFetchError(PolicyBadServerResponse{}));

    QByteArray largest = R"({"app":"wyndlark"})";
    largest.append(QByteArray(64 * 1024 - largest.size(), ' '));
    EXPECT_EQ(fetch("server", httpReply("200 OK", largest)).body, largest) << "64 KiB is read";
}

} // namespace
} // namespace wyndlark
