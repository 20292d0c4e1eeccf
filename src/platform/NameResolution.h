#pragma once

#include <QHostAddress>
#include <QString>
#include <optional>

namespace wyndlark::platform {

// Host names of the simulated machine: <root>/sim/network/hosts.json maps each name it knows to
// one address ({"backend.example": "127.0.0.1"}). Nothing is ever asked of a real name server: a
// name missing there does not resolve. An address literal resolves to itself. Any thread.
class NameResolution {
public:
    NameResolution() = delete;

    static constexpr const char* kConcern = "network";
    static constexpr const char* kDocument = "hosts.json";

    // `root` is the platform root (platform::root() by default).
    [[nodiscard]] static std::optional<QHostAddress> resolve(const QString& host,
                                                             const QString& root = {});
};

} // namespace wyndlark::platform
