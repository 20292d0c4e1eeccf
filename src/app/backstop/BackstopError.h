#pragma once

#include <QString>

namespace wyndlark {

// Why the backstop agent could not be armed. Besides the agent's own refusals it carries, with
// their text unchanged, the failure of a command or a file operation that ended the arm.
struct BackstopError {
    QString message;

    [[nodiscard]] const QString& description() const { return message; }
    bool operator==(const BackstopError&) const = default;
};

} // namespace wyndlark
