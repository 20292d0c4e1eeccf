#pragma once

#include "app/modes/HelperRemoval.h"
#include "app/sleep/HelperTransport.h"
#include "app/sleep/LoginItemServicing.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace wyndlark {

// The executable's "--helper-remove" mode: takes back whatever the helper daemon holds and
// unregisters it, without starting the application. A daemon that does not answer is
// unregistered anyway; one that refuses to give back what it holds stays registered.
class HelperRemoveCommand {
public:
    // The first argument that names the mode.
    static constexpr const char* mode = "--helper-remove";

    struct Output {
        // Printed as one line on standard output.
        QString line;
        std::int32_t status = 0;
        bool operator==(const Output&) const = default;
    };

    HelperRemoveCommand() = delete;

    // Absent when the arguments are not this mode's.
    [[nodiscard]] static std::optional<Output> run(const QStringList& args,
                                                   const HelperTransport& transport,
                                                   const LoginItemServicing& daemon);
    // True to run, false for the usage text, absent when not this mode.
    [[nodiscard]] static std::optional<bool> parse(const QStringList& args);
    // The line and exit status of an outcome.
    [[nodiscard]] static Output output(const HelperRemoval::Outcome& outcome);

private:
    [[nodiscard]] static QCoro::Task<Output> perform(const HelperTransport& transport,
                                                     const LoginItemServicing& daemon);
};

} // namespace wyndlark
