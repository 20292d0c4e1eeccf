/*
 * Fetches the app-policy body with one GET: the host is resolved here and the request goes to that
 * address, while TLS still verifies the certificate against the host name. Reply bytes are
 * gathered as they arrive and capped just past kMaxBody; the coroutine then suspends until the
 * reply finishes and maps the HTTP status and network error into a Result.
 */
#include "app/shell/updates/LivePolicyFetcher.h"

#include "platform/NameResolution.h"
#include "platform/TrustStore.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <chrono>

namespace wyndlark {

LivePolicyFetcher::LivePolicyFetcher(runtime::Seconds timeout, QUrl endpoint)
    : m_timeout(timeout)
    , m_endpoint(std::move(endpoint))
    , m_network(std::make_unique<QNetworkAccessManager>()) {}

LivePolicyFetcher::~LivePolicyFetcher() = default;

QCoro::Task<PolicyFetching::Result> LivePolicyFetcher::fetch() {
    const QString host = m_endpoint.host();
    const auto address = platform::NameResolution::resolve(host);
    // No address means no request is made at all.
    if (!address) {
        co_return Result{
            std::unexpected(PolicyTransportError{QStringLiteral("host not found: ") + host})};
    }
    // The request goes to the address; the certificate is checked against the name.
    QUrl target = m_endpoint;
    target.setHost(address->toString());
    QNetworkRequest request(target);
    // The URL now holds an address, so without this name the certificate would be checked against
    // the address.
    request.setPeerVerifyName(host);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are not followed: a 3xx reply keeps its own status, which is not 200 and so reads
    // as a bad server response.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Whole seconds become milliseconds, e.g. 10 s gives 10000.
    request.setTransferTimeout(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(m_timeout).count()));
    request.setRawHeader("Accept", "application/json");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Only what the machine trusts: setting the authorities also stops the host's own store from
    // being loaded on demand.
    tls.setCaCertificates(platform::TrustStore::anchors());
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    const QPointer<QNetworkReply> reply = m_network->get(request);
    QByteArray body;
    bool tooLarge = false;
    // Each read asks for at most one byte past what the cap still allows, so once the body exceeds
    // kMaxBody the transfer is aborted. The locals captured by reference live in the coroutine
    // frame until the reply finishes.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&body, &tooLarge, reply] {
        body += reply->read(kMaxBody + 1 - body.size());
        if (body.size() > kMaxBody) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A reply that has already finished will not emit finished again, so awaiting it would never
    // resume.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.data(), &QNetworkReply::finished);
        co_await finished;
    }
    reply->deleteLater();
    if (tooLarge) {
        co_return Result{std::unexpected(PolicyBadServerResponse{})};
    }
    // An invalid status means no HTTP reply arrived, so only the network error decides.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        if (status.toInt() != 200) {
            co_return Result{std::unexpected(PolicyBadServerResponse{})};
        }
        // Bytes that readyRead did not take are read here, and the cap is checked again.
        body += reply->readAll();
        if (body.size() > kMaxBody) {
            co_return Result{std::unexpected(PolicyBadServerResponse{})};
        }
        // A 200 that still carries an error falls through to the error mapping.
        if (reply->error() == QNetworkReply::NoError) {
            co_return Result{body};
        }
    }
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // The transfer time-out ends a silent request as a cancel.
        co_return Result{std::unexpected(PolicyTimedOut{})};
    default:
        co_return Result{std::unexpected(PolicyTransportError{reply->errorString()})};
    }
}

} // namespace wyndlark
