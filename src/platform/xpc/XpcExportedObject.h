#pragma once

#include <QByteArray>
#include <functional>

namespace wyndlark::platform {

// What a connection delivers its peer's message to: the service's side of the protocol, which
// decodes the message and answers it through `reply` exactly once.
class XpcExportedObject {
public:
    virtual ~XpcExportedObject() = default;
    // False when `message` is not a message of the protocol; the connection is then cut off
    // without an answer.
    [[nodiscard]] virtual bool receive(const QByteArray& message,
                                       std::function<void(QByteArray)> reply) = 0;
};

} // namespace wyndlark::platform
