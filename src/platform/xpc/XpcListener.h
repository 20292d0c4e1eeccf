#pragma once

#include "platform/xpc/XpcListenerDelegate.h"
#include "runtime/Clock.h"
#include "runtime/posix/UniqueFd.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <expected>
#include <memory>
#include <unordered_map>

class QSocketNotifier;

namespace wyndlark::platform {

// The daemon's listener on its service (the stand-in for an XPC listener on a Mach service): a
// Unix stream socket at XpcService::socketPath(service). Anyone may connect; who is kept, and
// under which code-signing check, is the delegate's decision. Connections are accepted and served
// on the main thread. At most `maxConnections` are served at once, and at most
// `maxConnectionsPerUser` of one user's, whether they wait for their check, for their message or
// for their answer; one more is closed as soon as it is accepted, and so is one that arrives when
// no descriptor is left, so a flood is turned away without taking the listener down, and one
// user's flood leaves room for every other user. A connection gives its place back the moment it
// is closed, refused or failing its check, not once its object is gone.
class XpcListener final : public QObject {
    Q_OBJECT

public:
    static constexpr int maxConnections = 128;
    static constexpr int maxConnectionsPerUser = 16;

    explicit XpcListener(QString machService, runtime::Clock& clock = runtime::Clock::live(),
                         QObject* parent = nullptr);
    ~XpcListener() override;

    [[nodiscard]] const QString& socketPath() const { return m_socketPath; }
    void setDelegate(XpcListenerDelegate* delegate) { m_delegate = delegate; }
    // Starts accepting connections.
    [[nodiscard]] std::expected<void, QString> resume();

signals:
    // Accepting failed for good: nothing reaches the service any more.
    void lost(const QString& reason);

private:
    void acceptPending();
    void lose(const QString& reason);
    void refuseWithoutDescriptor();
    void pauseAccepting();
    void resumeAccepting();
    void release(std::uint32_t user);

    QString m_socketPath;
    runtime::Clock& m_clock;
    XpcListenerDelegate* m_delegate = nullptr;
    UniqueFd m_socket;
    // Held back for the moment no descriptor is left: given up to accept and close one caller.
    UniqueFd m_reserve;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_open = 0;
    // Open connections by the user id of their peer; users with none are left out.
    std::unordered_map<std::uint32_t, int> m_openByUser;
    bool m_paused = false;
    bool m_lost = false;
};

} // namespace wyndlark::platform
