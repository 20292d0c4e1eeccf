#pragma once

#include "app/process/ProcessSignaling.h"
#include "app/state/FrozenProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark {

// The executable's "--resume-frozen <seconds>" mode: resumes processes stopped with SIGSTOP, each
// listed on standard input with the identity that proves it is still the process that was
// stopped. Callers outside the running application (the backstop agent's script) use it. It reads
// and writes no state file, and cannot outlive its seconds argument.
class ResumeFrozenCommand {
public:
    // The first argument that names the mode.
    static constexpr const char* mode = "--resume-frozen";

    struct Output {
        // Printed one per line on standard output.
        QStringList lines;
        std::int32_t status = 0;
        bool operator==(const Output&) const = default;
    };

    // Standard input, all of it or at least its first maxInput + 1 bytes.
    using Input = std::function<QByteArray()>;
    // Ends the process after that many seconds, whatever it is waiting for.
    using EndAfter = std::function<void(std::uint32_t seconds)>;

    static constexpr std::uint32_t maxLifetime = 300;
    // Longer input is refused whole: a caller cannot make the mode hold an unbounded amount.
    static constexpr qsizetype maxInput = 1024 * 1024;

    ResumeFrozenCommand() = delete;

    // Absent when the arguments are not this mode's. Otherwise arms `endAfter` before reading
    // anything, validates the whole input (one bad line, or more than maxInput bytes, rejects it
    // all, before anything is resumed), then resumes the entries one at a time and prints "<pid>
    // <word>" for each.
    [[nodiscard]] static std::optional<Output> run(const QStringList& args, const Input& input,
                                                   ProcessSignaling& control,
                                                   const EndAfter& endAfter);

    // 1 to 3 ASCII digits with a value from 1 to maxLifetime.
    [[nodiscard]] static std::optional<std::uint32_t> lifetime(const QString& seconds);
    // Lines ended by line feeds, the last one included, each a FrozenProcess line.
    [[nodiscard]] static std::optional<std::vector<FrozenProcess>> parse(const QString& text);

private:
    [[nodiscard]] static Output usage();
};

} // namespace wyndlark
