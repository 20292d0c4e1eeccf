#include "app/state/Config.h"
#include "app/state/JsonCodec.h"
#include "app/state/RuntimeState.h"
#include "app/state/Session.h"
#include "app/state/UnfinishedCommandRecord.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace wyndlark;

namespace {

[[noreturn]] void fail(const char* record, const char* what, const QString& detail) {
    std::fprintf(stderr, "%s: %s: %s\n", record, what, qPrintable(detail));
    std::abort();
}

// Whatever decodes must write back without an error and read back as the same record: a
// journal or session that could be read but not rewritten, or that changed on the way, would
// lose what it records.
template <JsonRecord T>
void roundTrip(const QByteArray& bytes) {
    const auto decoded = decodeJsonDocument<T>(bytes);
    if (!decoded) {
        (void)decoded.error().description();
        return;
    }
    const auto encoded = encodeJsonDocument(*decoded);
    if (!encoded) {
        fail(T::jsonTypeName, "decoded but cannot be encoded", encoded.error().description());
    }
    const auto again = decodeJsonDocument<T>(*encoded);
    if (!again) {
        fail(T::jsonTypeName, "written but cannot be read back", again.error().description());
    }
    if (!(*again == *decoded)) {
        fail(T::jsonTypeName, "reads back changed", QString::fromUtf8(*encoded));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    roundTrip<Config>(bytes);
    roundTrip<RuntimeState>(bytes);
    roundTrip<Session>(bytes);
    roundTrip<UnfinishedCommandRecord>(bytes);
    return 0;
}
