#pragma once

#include <QString>

namespace wyndlark {

// Docker Desktop's socket is not there, or is not a Unix socket.
struct DockerEndpointError {
    QString path;
    QString reason;

    [[nodiscard]] QString description() const {
        return QStringLiteral("docker endpoint ") + path + QStringLiteral(": ") + reason;
    }

    bool operator==(const DockerEndpointError&) const = default;
};

} // namespace wyndlark
