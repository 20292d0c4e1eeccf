#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace wyndlark::platform {

// The certificate authorities the simulated machine trusts: every PEM certificate in
// <root>/etc/ssl/certs (files ending in .pem or .crt). The host's own store is never consulted, so
// a secure connection is trusted only when the machine says so. Any thread.
class TrustStore {
public:
    TrustStore() = delete;

    static constexpr const char* kFolder = "/etc/ssl/certs";

    // `root` is the platform root (platform::root() by default).
    [[nodiscard]] static QList<QSslCertificate> anchors(const QString& root = {});
};

} // namespace wyndlark::platform
