#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace wyndlark {

// Which installed copy of the application runs: "<code hash>@<bundle path>#<file identity>".
// Every install, an update included, is signed anew and written as a new file, so two copies
// never share an identity, and a login item registered for one copy can be told from one
// registered for another. The parts that cannot be read are "unsigned" and "nofile"; such
// identities still compare as texts.
struct InstallIdentity {
    InstallIdentity() = delete;

    [[nodiscard]] static QString compose(const std::optional<QByteArray>& codeHash,
                                         const QString& bundlePath,
                                         const std::optional<QString>& fileIdentity);
    // "<inode>.<birth seconds>.<birth nanoseconds>" of the file at `path`; absent for an empty
    // path or a file that cannot be examined.
    [[nodiscard]] static std::optional<QString> fileIdentity(const QString& path);
    // The running code's unique signing hash; absent when it is not signed or cannot be read.
    [[nodiscard]] static std::optional<QByteArray> liveCodeHash();
    // The running copy's identity.
    [[nodiscard]] static QString live();
};

} // namespace wyndlark
