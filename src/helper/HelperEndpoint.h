#pragma once

#include "helper/HelperService.h"
#include "helperkit/WyndlarkHelperProtocol.h"
#include "platform/xpc/XpcExportedObject.h"

namespace wyndlark::helper {

// The object exported on one accepted connection: decodes the request line and hands the call to
// the one lease service. Each call but ping starts its own task, which runs to its end even when
// the connection has gone.
class HelperEndpoint final : public WyndlarkHelperProtocol, public platform::XpcExportedObject {
public:
    explicit HelperEndpoint(HelperService& service)
        : m_service(service) {}

    [[nodiscard]] bool receive(const QByteArray& message,
                               std::function<void(QByteArray)> reply) override;

    // Answered at once, without the service: also before it started and while its gate is taken.
    void ping(VersionReply reply) override;
    void setSleepDisabled(bool enable, runtime::WallTime deadline, StatusReply reply) override;
    void setLowPowerMode(bool enable, runtime::WallTime deadline, StatusReply reply) override;
    void renewLease(runtime::WallTime deadline, StatusReply reply) override;
    void revertHeld(StatusReply reply) override;

private:
    void applyLater(HelperOperation operation, runtime::WallTime deadline, StatusReply reply);

    HelperService& m_service;
};

} // namespace wyndlark::helper
