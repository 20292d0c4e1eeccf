#pragma once

#include <QString>

namespace wyndlark::runtime::posix {

// The system's message for an error number, as strerror words it ("No such file or directory"),
// safe to call from any thread: strerror may hand every caller one shared buffer.
[[nodiscard]] QString errnoText(int errorNumber);

} // namespace wyndlark::runtime::posix
