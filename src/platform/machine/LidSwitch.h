#pragma once

#include "platform/PowerRootDomain.h"

#include <QJsonValue>
#include <QString>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The lid of the simulated machine, as a person or a test moves it: every call is one write of
// the root domain's state, so one general-interest message.
class LidSwitch {
public:
    LidSwitch() = delete;

    // Sets "AppleClamshellState" to `value` (true closed, false open, or any other JSON value),
    // or removes it when absent.
    [[nodiscard]] static std::expected<void, QString>
    setClamshellState(const QString& root, const std::optional<QJsonValue>& value);
    // A message without a change: the state is written again as it is.
    [[nodiscard]] static std::expected<void, QString> postMessage(const QString& root);
    [[nodiscard]] static std::expected<void, QString>
    setFaults(const QString& root, const PowerRootDomainFaults& faults);

    // "lid closed", "lid open" or "lid unreadable" (no root domain, or a state that is neither a
    // Boolean nor a number); fails when the state or the faults cannot be read.
    [[nodiscard]] static std::expected<QString, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
