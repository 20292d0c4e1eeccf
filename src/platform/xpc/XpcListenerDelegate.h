#pragma once

namespace wyndlark::platform {

class XpcConnection;

// Decides for every new connection whether the listener keeps it. A delegate that accepts
// configures the connection and resumes it.
class XpcListenerDelegate {
public:
    virtual ~XpcListenerDelegate() = default;
    [[nodiscard]] virtual bool shouldAcceptNewConnection(XpcConnection& connection) = 0;
};

} // namespace wyndlark::platform
