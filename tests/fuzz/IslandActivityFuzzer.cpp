// The decoder of the activities that island peers announce: any process on the session bus can
// send one. Whatever decodes must encode and read back as the same activity, or a peer would
// pass on a state other than the one it was told.

#include "app/ui/island/IslandActivity.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace wyndlark::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto decoded = IslandActivity::fromJson(text);
    if (!decoded) {
        (void)decoded.error().description();
        return 0;
    }
    (void)decoded->key();
    const auto encoded = decoded->toJson();
    if (!encoded) {
        std::fprintf(stderr, "decoded but cannot be encoded: %s\n",
                     qPrintable(encoded.error().description()));
        std::abort();
    }
    const auto again = IslandActivity::fromJson(*encoded);
    if (!again || !(*again == *decoded)) {
        std::fprintf(stderr, "reads back changed: %s\n", encoded->constData());
        std::abort();
    }
    return 0;
}
