#pragma once

#include <QString>

namespace wyndlark::runtime::posix {

// Removes what lies at `path`: a folder with everything in it, or a file. Names are taken as the
// bytes they are, so that a name which is not UTF-8 goes as well, and no link is followed: a link
// goes, never what it names. What cannot be removed stays. Blocking.
void removeTree(const QString& path);

} // namespace wyndlark::runtime::posix
