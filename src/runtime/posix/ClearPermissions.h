#pragma once

#include <QString>
#include <sys/types.h>

namespace wyndlark::runtime::posix {

// Takes the permission bits `bits` away from what lies at `path` and, when it is a folder, from
// every folder and regular file in it at any depth. `path` itself is followed when it is a link;
// nothing inside it is: a link there keeps what it names as it was, and so does an entry that
// turns into a link while the walk goes on. What cannot be changed (or opened, to be walked)
// stays as it was. Blocking.
void clearPermissions(const QString& path, mode_t bits);

} // namespace wyndlark::runtime::posix
