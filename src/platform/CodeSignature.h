#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// A simulated code signature: which certificate chain signed the code, under which identifier,
// and the SHA-256 digest of every file it seals. There is no cryptography behind it: the chain is
// what the signer wrote down, so it stands for "signed by that team" only as far as the machine
// trusts whoever may run the signing tool. What it does catch is code changed after signing.
struct CodeSignature {
    struct Certificate {
        QString commonName;
        QString organizationalUnit;
        // Marker fields (object identifiers) the certificate carries.
        QStringList fields;
        bool operator==(const Certificate&) const = default;
    };

    QString identifier;
    QString teamIdentifier;
    // Leaf first, anchor last.
    std::vector<Certificate> chain;
    // Path relative to the code's root -> digest text ("sha256:<hex>" or "symlink:<target>").
    std::map<QString, QString> files;
    // Path -> permission bits in octal ("755") of every sealed regular file. Seals made before
    // modes were sealed hold none, and their files' modes go unchecked.
    std::map<QString, QString> modes;

    bool operator==(const CodeSignature&) const = default;

    [[nodiscard]] bool isAppleAnchored() const;
    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static std::optional<CodeSignature> fromJson(const QByteArray& json);

    // The chain of a Developer ID signing identity named "Developer ID Application: <name>
    // (<team>)", where <team> is 10 upper-case letters and digits; absent for any other identity.
    [[nodiscard]] static std::optional<std::vector<Certificate>>
    developerIdChain(const QString& identity);
};

} // namespace wyndlark::platform
