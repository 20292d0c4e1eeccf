#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace wyndlark {

// The daemon's interface: five calls, each answered exactly once through its reply.
class WyndlarkHelperProtocol {
public:
    using VersionReply = std::function<void(std::int64_t version)>;
    using StatusReply = std::function<void(std::int32_t status, const QString& message)>;

    virtual ~WyndlarkHelperProtocol() = default;

    virtual void ping(VersionReply reply) = 0;
    // `deadline` is read only when `enable` is true.
    virtual void setSleepDisabled(bool enable, double deadline, StatusReply reply) = 0;
    virtual void setLowPowerMode(bool enable, double deadline, StatusReply reply) = 0;
    virtual void renewLease(double deadline, StatusReply reply) = 0;
    virtual void revertHeld(StatusReply reply) = 0;
};

} // namespace wyndlark
