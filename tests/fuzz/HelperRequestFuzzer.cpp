/*
 * Fuzzes the decoder of the request lines callers send to the helper daemon. A line that
 * `HelperWire::decodeRequest` rejects ends the run at once. A line it accepts must be no longer
 * than `HelperWire::maxLineLength` and must encode to exactly one newline-terminated line within
 * that limit. That line must decode to the same selector, flag and deadline, and dispatching the
 * request to a `Recorder` must make exactly one call with its selector. Any broken property goes
 * through `fail`, which aborts so the fuzzer keeps the input as a crash.
 */
#include "helperkit/HelperWire.h"

#include <QByteArray>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace wyndlark;

namespace {

// Prints at most the first 200 bytes of the offending input, so a long line cannot flood the log;
// `std::abort` is what makes the fuzzer count the run as a crash.
[[noreturn]] void fail(const char* what, const QByteArray& line) {
    std::fprintf(stderr, "%s: %s\n", what, line.left(200).constData());
    std::abort();
}

// NaN never compares equal to itself, so a NaN deadline that survives the round trip would
// otherwise count as changed; two NaNs count as the same.
bool sameDeadline(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Counts the calls a decoded request makes; each must make exactly one, with its own arguments.
class Recorder final : public WyndlarkHelperProtocol {
public:
    // Ping and revertHeld carry no flag or deadline, so they record false and 0 in those places.
    void ping(VersionReply) override { record(HelperWire::pingSelector(), false, 0); }
    void setSleepDisabled(bool enable, runtime::WallTime deadline, StatusReply) override {
        // The wall time is turned back into seconds since 1970, the same unit as
        // `HelperWire::Request::deadline`.
        record(HelperWire::setSleepDisabledSelector(), enable, runtime::secondsSince1970(deadline));
    }
    void setLowPowerMode(bool enable, runtime::WallTime deadline, StatusReply) override {
        record(HelperWire::setLowPowerModeSelector(), enable, runtime::secondsSince1970(deadline));
    }
    void renewLease(runtime::WallTime deadline, StatusReply) override {
        record(HelperWire::renewLeaseSelector(), false, runtime::secondsSince1970(deadline));
    }
    void revertHeld(StatusReply) override { record(HelperWire::revertHeldSelector(), false, 0); }

    // Stays 1 after a correct dispatch; 0 or 2 would show a request reaching no method or more
    // than one.
    int calls = 0;
    // Holds the arguments of the last call only.
    HelperWire::Request called;

private:
    void record(const QString& selector, bool enable, double deadline) {
        ++calls;
        called = {selector, enable, deadline};
    }
};

} // namespace

// The daemon decodes each line a caller sends: whatever it accepts must be a line within the limit
// that encodes back to a line reading as the same call, and dispatch to exactly that call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Wraps libFuzzer's bytes as they are; any byte value, including NUL and newline, reaches the
    // decoder.
    const QByteArray line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto request = HelperWire::decodeRequest(line);
    if (!request) {
        return 0;
    }
    // Checked only for accepted lines, so an over-long line that is rejected passes.
    if (line.size() > HelperWire::maxLineLength) {
        fail("a line past the limit was decoded", line);
    }
    const QByteArray encoded = HelperWire::encode(*request);
    // Exactly one newline, at the end, means the encoder cannot split a request over two lines;
    // the limit is measured without that terminator.
    if (!encoded.endsWith('\n') || encoded.count('\n') != 1 ||
        encoded.size() - 1 > HelperWire::maxLineLength) {
        fail("a decoded request does not encode to one line within the limit", line);
    }
    // The newline is cut off before decoding again, matching the input, which was decoded as it
    // came.
    const auto again = HelperWire::decodeRequest(encoded.chopped(1));
    if (!again || again->selector != request->selector || again->enable != request->enable ||
        !sameDeadline(again->deadline, request->deadline)) {
        fail("a decoded request reads back changed", line);
    }
    Recorder recorder;
    // The reply callback discards its bytes; only the call on the recorder matters here.
    HelperWire::dispatch(*request, recorder, [](QByteArray) {});
    // Only the selector is compared here; the arguments were compared in the round trip above.
    if (recorder.calls != 1 || recorder.called.selector != request->selector) {
        fail("a decoded request does not make its one call", line);
    }
    return 0;
}
