// The path-data parser of the wordmark's outlines. It never sees outside input today, but it
// must stop on any text, however malformed: a command that reads nothing would otherwise repeat
// for ever. Each element it adds must be paid for by input it consumed.

#include "app/ui/brand/wordmark/SVGPath.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace wyndlark::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QPainterPath path = SVGPath::parse(text);
    // A command takes at least one character and adds at most four elements (a close may add a
    // line back and, before the next drawing, a move); the empty path holds one.
    if (path.elementCount() > 4 * text.size() + 1) {
        std::fprintf(stderr, "%d elements from %lld characters\n", path.elementCount(),
                     static_cast<long long>(text.size()));
        std::abort();
    }
    if (path.fillRule() != Qt::WindingFill) {
        std::fprintf(stderr, "the path fills with the odd-even rule\n");
        std::abort();
    }
    return 0;
}
