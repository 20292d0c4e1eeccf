#pragma once

#include "app/shell/updates/AppPolicy.h"
#include "app/shell/updates/PolicyFetching.h"
#include "runtime/Clock.h"

#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace wyndlark {

// One HTTPS GET of the app policy: cache bypassed, the Accept header its only header of our own,
// no body and no credentials. The host is resolved and the certificate trusted by the machine
// (platform NameResolution and TrustStore); the certificate must name the host, never the address
// the request went to. Main thread.
class LivePolicyFetcher final : public PolicyFetching {
public:
    static constexpr runtime::Seconds kTimeout{10};
    // No policy comes near this; a server that sends more does not decide how much memory the
    // application holds.
    static constexpr qint64 kMaxBody = 64 * 1024;

    explicit LivePolicyFetcher(runtime::Seconds timeout = kTimeout,
                               QUrl endpoint = AppPolicy::endpoint());
    ~LivePolicyFetcher() override;

    [[nodiscard]] QCoro::Task<Result> fetch() override;

private:
    runtime::Seconds m_timeout;
    QUrl m_endpoint;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace wyndlark
