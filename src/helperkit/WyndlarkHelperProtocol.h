#pragma once

#include "runtime/Clock.h"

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
    // `deadline` is the one the wire carried, not yet examined; it is read only when `enable` is
    // true.
    virtual void setSleepDisabled(bool enable, runtime::WallTime deadline, StatusReply reply) = 0;
    virtual void setLowPowerMode(bool enable, runtime::WallTime deadline, StatusReply reply) = 0;
    virtual void renewLease(runtime::WallTime deadline, StatusReply reply) = 0;
    virtual void revertHeld(StatusReply reply) = 0;
};

} // namespace wyndlark
