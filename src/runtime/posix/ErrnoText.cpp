#include "runtime/posix/ErrnoText.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace wyndlark::runtime::posix {

QString errnoText(int errorNumber) {
    // The GNU strerror_r returns the message, in its own storage or in the buffer; it never fails.
    const int saved = errno;
    std::array<char, 256> buffer{};
    const QString text =
        QString::fromLocal8Bit(strerror_r(errorNumber, buffer.data(), buffer.size()));
    errno = saved;
    return text;
}

} // namespace wyndlark::runtime::posix
