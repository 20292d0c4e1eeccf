#pragma once

#include <QString>

namespace wyndlark::runtime::posix {

// The current user's home folder: HOME when it is an absolute path, else the folder the password
// database gives for the effective user, else "/". Never empty, never relative: a missing HOME
// must not turn paths under it into paths under the root folder or the current one.
[[nodiscard]] QString homeFolder();

// `folder` + "/" + `name`, with exactly one slash between them whatever `folder` ends with.
[[nodiscard]] QString joinPath(const QString& folder, const QString& name);

} // namespace wyndlark::runtime::posix
