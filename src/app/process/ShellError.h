#pragma once

#include <QString>
#include <utility>

namespace wyndlark {

// A command that could not be started.
struct ShellError {
    QString exe;
    QString underlying;

    [[nodiscard]] static ShellError launchFailed(QString exe, QString underlying) {
        return ShellError{std::move(exe), std::move(underlying)};
    }

    [[nodiscard]] QString description() const;

    friend bool operator==(const ShellError&, const ShellError&) = default;
};

} // namespace wyndlark
