#pragma once

#include "helperkit/XpcListenerDelegate.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <expected>

namespace wyndlark {

// The daemon's listener on its service (the stand-in for an XPC listener on a Mach service): a
// Unix stream socket at HelperWire::socketPath(service). Anyone may connect; who is kept is the
// delegate's decision, and the requirement set here applies to every connection before it.
class XpcListener final : public QObject {
    Q_OBJECT

public:
    explicit XpcListener(QString machService, QObject* parent = nullptr);

    [[nodiscard]] const QString& socketPath() const { return m_socketPath; }
    void setConnectionCodeSigningRequirement(const QString& requirement) {
        m_requirement = requirement;
    }
    void setDelegate(XpcListenerDelegate* delegate) { m_delegate = delegate; }
    // Starts accepting connections.
    [[nodiscard]] std::expected<void, QString> resume();

private:
    void acceptPending();

    QString m_socketPath;
    QString m_requirement;
    XpcListenerDelegate* m_delegate = nullptr;
    QLocalServer m_server;
};

} // namespace wyndlark
