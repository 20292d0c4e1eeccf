#pragma once

#include <QString>

namespace wyndlark::runtime::posix {

// The current user's home folder: HOME when it is an absolute path, else the folder the password
// database gives for the effective user, else "/". Never empty, never relative: a missing HOME
// must not turn paths under it into paths under the root folder or the current one.
[[nodiscard]] QString homeFolder();
// The same for a process whose HOME variable holds `home` (empty when it has none): the home folder
// another process of this user works under.
[[nodiscard]] QString homeFolder(const QByteArray& home);

// `folder` + "/" + `name`, with exactly one slash between them whatever `folder` ends with.
[[nodiscard]] QString joinPath(const QString& folder, const QString& name);

} // namespace wyndlark::runtime::posix
