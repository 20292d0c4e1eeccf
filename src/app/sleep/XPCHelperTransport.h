#pragma once

#include "app/sleep/HelperTransport.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace wyndlark {

// Calls the helper daemon over its service socket: a fresh connection for every call, closed
// again once the call has its outcome, so a daemon that was restarted or replaced is reached
// afresh. The process listening on the socket must run code that satisfies `requirement` before
// anything is sent to it. Waits at most `timeout`; the first outcome (the answer, a broken
// connection, the time-out) decides and later ones are dropped. Never blocks the main thread.
class XPCHelperTransport final : public HelperTransport {
public:
    // `timeout` is finite and positive.
    XPCHelperTransport(QString machService, QString requirement, runtime::Seconds timeout);
    // The daemon's service and code requirement, and the standard 25 s.
    [[nodiscard]] static XPCHelperTransport standard();

    [[nodiscard]] Result<std::int64_t> ping() const override;
    [[nodiscard]] Result<HelperReply>
    setSleepDisabled(bool disabled, std::optional<runtime::WallTime> deadline) const override;
    [[nodiscard]] Result<HelperReply>
    setLowPowerMode(bool on, std::optional<runtime::WallTime> deadline) const override;
    [[nodiscard]] Result<HelperReply> renewLease(runtime::WallTime deadline) const override;
    [[nodiscard]] Result<HelperReply> revertHeld() const override;

    [[nodiscard]] const QString& machService() const { return m_machService; }
    [[nodiscard]] const QString& requirement() const { return m_requirement; }
    [[nodiscard]] runtime::Seconds timeout() const { return m_timeout; }

private:
    // One request on one connection; `decode` reads the answer line, absent when it does not
    // read as the answer the request expects.
    template <typename T>
    [[nodiscard]] Result<T> call(QByteArray request,
                                 std::function<std::optional<T>(const QByteArray&)> decode) const;

    QString m_machService;
    QString m_requirement;
    runtime::Seconds m_timeout;
};

} // namespace wyndlark
