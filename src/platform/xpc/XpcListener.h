#pragma once

#include "platform/xpc/XpcListenerDelegate.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <expected>

namespace wyndlark::platform {

// The daemon's listener on its service (the stand-in for an XPC listener on a Mach service): a
// Unix stream socket at XpcService::socketPath(service). Anyone may connect; who is kept, and
// under which code-signing check, is the delegate's decision.
class XpcListener final : public QObject {
    Q_OBJECT

public:
    explicit XpcListener(QString machService, QObject* parent = nullptr);

    [[nodiscard]] const QString& socketPath() const { return m_socketPath; }
    void setDelegate(XpcListenerDelegate* delegate) { m_delegate = delegate; }
    // Starts accepting connections.
    [[nodiscard]] std::expected<void, QString> resume();

private:
    void acceptPending();

    QString m_socketPath;
    XpcListenerDelegate* m_delegate = nullptr;
    QLocalServer m_server;
};

} // namespace wyndlark::platform
