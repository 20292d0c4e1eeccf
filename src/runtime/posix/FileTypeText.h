#pragma once

#include <QString>
#include <sys/types.h>

namespace wyndlark::runtime::posix {

// What a file of the type in `mode` (a st_mode) is called in messages for people: "a directory",
// "a FIFO", "a socket", "a character device", "a block device", "a symbolic link" or "a file".
[[nodiscard]] QString fileTypeText(mode_t mode);

} // namespace wyndlark::runtime::posix
