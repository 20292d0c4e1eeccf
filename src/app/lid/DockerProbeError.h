#pragma once

#include "app/lid/DockerEndpointError.h"
#include "app/process/CommandError.h"
#include "app/sleep/SleepGuardError.h"

#include <QString>
#include <variant>

namespace wyndlark {

// Why a check of Docker Desktop gave no answer: the docker command could not run or overran its
// time-out, the socket is not Docker Desktop's, or the command failed (its text, status and error
// output, as a failed command of the sleep guards is told).
class DockerProbeError {
public:
    using Value = std::variant<CommandError, DockerEndpointError, SleepGuardError>;

    DockerProbeError(CommandError error)
        : m_value(std::move(error)) {}
    DockerProbeError(DockerEndpointError error)
        : m_value(std::move(error)) {}
    DockerProbeError(SleepGuardError error)
        : m_value(std::move(error)) {}

    [[nodiscard]] const Value& value() const { return m_value; }
    template <typename E>
    [[nodiscard]] const E* as() const {
        return std::get_if<E>(&m_value);
    }

    [[nodiscard]] QString description() const {
        return std::visit([](const auto& error) { return error.description(); }, m_value);
    }

    friend bool operator==(const DockerProbeError&, const DockerProbeError&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
