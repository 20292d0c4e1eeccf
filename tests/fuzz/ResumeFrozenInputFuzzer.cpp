// The input of the --resume-frozen mode, which the backstop agent's script writes and anyone who
// can run the executable can forge: no text may crash its parser, and every entry it accepts must
// write back as the line it was read from.

#include "app/modes/ResumeFrozenCommand.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace wyndlark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto entries = ResumeFrozenCommand::parse(text);
    if (!entries) {
        return 0;
    }
    for (const FrozenProcess& process : *entries) {
        const auto line = process.encodeLine();
        const auto back = line ? FrozenProcess::decodeLine(*line) : std::nullopt;
        if (!back || !(*back == process)) {
            std::fprintf(stderr, "an accepted entry does not read back as itself\n");
            std::abort();
        }
    }
    return 0;
}
