// The parsers of what system tools print: `pmset -g`, `pmset -g custom` and `launchctl print`.
// Their output is outside input (a noisy or replaced tool), so no text may crash them, and what
// they accept must be consistent.

#include "app/backstop/LoadedJob.h"
#include "app/sleep/PmsetOutput.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace wyndlark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString output =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)PmsetOutput::sleepDisabled(output);
    const auto lowPower = PmsetOutput::lowPowerMode(output);
    if (!lowPower && lowPower.error().isEmpty()) {
        std::fprintf(stderr, "a refused Low Power Mode reading gave no reason\n");
        std::abort();
    }
    if (const auto job = LoadedJob::fromPrint(output)) {
        // What was read back must be read again the same way from the same text.
        const auto again = LoadedJob::fromPrint(output);
        if (!again || !(*again == *job)) {
            std::fprintf(stderr, "launchctl print read two ways\n");
            std::abort();
        }
    }
    return 0;
}
