/*
 * Writes the usage text to standard error and flushes it at once.
 */
#include "app/modes/ModeRunner.h"

#include <cstdio>

namespace wyndlark {

void ModeRunner::writeUsage(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace wyndlark
