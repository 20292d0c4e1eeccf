#pragma once

#include "app/sleep/HelperTransport.h"
#include "runtime/OneOf.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace wyndlark {

// The executable's "--helper-restore sleep|lowpower" mode: asks the helper daemon to put system
// sleep or Low Power Mode back to normal, without starting the application. It changes only what
// the daemon changes, and reads no registration first: with no daemon it reports it unreachable.
class HelperRestoreCommand {
public:
    // The first argument that names the mode.
    static constexpr const char* mode = "--helper-restore";

    enum class Target { sleep, lowpower };

    // What the arguments ask for: a restore of one target, or the usage text.
    struct Restore {
        Target target = Target::sleep;
        bool operator==(const Restore&) const = default;
    };
    struct Usage {
        bool operator==(const Usage&) const = default;
    };
    class Parsed : public runtime::OneOf<Restore, Usage> {
    public:
        using OneOf::OneOf;
    };

    struct Output {
        // Printed as one line on standard output.
        QString line;
        std::int32_t status = 0;
        bool operator==(const Output&) const = default;
    };

    HelperRestoreCommand() = delete;

    // Absent when the arguments are not this mode's. Otherwise waits for the daemon's answer,
    // which the transport's own time-out bounds.
    [[nodiscard]] static std::optional<Output> run(const QStringList& args,
                                                   const HelperTransport& transport);
    [[nodiscard]] static std::optional<Parsed> parse(const QStringList& args);

    // The target's argument word: "sleep", "lowpower".
    [[nodiscard]] static QString text(Target target);

private:
    [[nodiscard]] static QCoro::Task<Output> perform(Target target,
                                                     const HelperTransport& transport);
};

} // namespace wyndlark
