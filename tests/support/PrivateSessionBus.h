#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace wyndlark::testkit {

// A session bus of the test's own, so that tests running side by side never hear each other.
// The daemon stops with the object.
class PrivateSessionBus {
public:
    // `folder` holds the socket (its path must stay within 108 bytes); a fresh one in /tmp when
    // empty. Check `address()`: empty when the daemon did not start.
    explicit PrivateSessionBus(const QString& folder = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    [[nodiscard]] const QString& address() const { return m_address; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace wyndlark::testkit
