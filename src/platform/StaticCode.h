#pragma once

#include "platform/CodeSignature.h"
#include "platform/RequirementExpression.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <map>

namespace wyndlark::platform {

// Code on disk as the simulated code-signing framework sees it: a bundle (a folder holding
// Contents/Info.plist, signed in Contents/_CodeSignature/), or a lone executable (signed in
// _CodeSignature/<name>.json beside it). The main executable of a bundle stands for its bundle.
class StaticCode {
public:
    struct Validity {
        std::int32_t status = 0;
        // Absolute paths of sealed files that changed, went away, or appeared after signing.
        QStringList altered;
        QStringList missing;
        QStringList added;
        // Sealed links that lead out of the bundle: "<absolute path> -> <what the link names>".
        QStringList links;
        // What no seal covers or a bundle may not hold, as "<absolute path>: <why>", the bytes of
        // a name that are not UTF-8 shown escaped ("\xff"): such a name, a FIFO or a device, a
        // set-user-ID or set-group-ID bit, a file or folder (the bundle's own included) that its
        // group or others may write, a main executable that is no sealed regular file.
        QStringList invalid;
    };

    // Fails with a CodeSigningStatus when nothing usable exists at `path`.
    [[nodiscard]] static std::expected<StaticCode, std::int32_t> create(const QString& path);

    // The bundle folder or the lone file.
    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] bool isBundle() const { return m_bundle; }
    [[nodiscard]] QString signatureFile() const;

    [[nodiscard]] std::expected<CodeSignature, std::int32_t> signature() const;
    // The signature's unique hash: the SHA-256 of its manifest as stored, so it changes with
    // every signing of every copy. Fails with notSigned, or signatureFailed when unreadable.
    [[nodiscard]] std::expected<QByteArray, std::int32_t> uniqueHash() const;
    // Seal and signature intact (every file's contents and mode, and nothing but the seal in the
    // seal's folder), nothing that no seal covers, nothing that others than its owner may write
    // (whatever modes the seal holds), no link leading out of the bundle, a main
    // executable that is a sealed regular file in the bundle and, when one is given, the
    // requirement satisfied. With
    // `runningFile` (such as /proc/<pid>/exe, which opens the very file a process runs), the main
    // executable's sealed digest must also be that file's: code swapped in at the path while the
    // check runs does not pass for the code that runs.
    [[nodiscard]] Validity checkValidity(const RequirementExpression* requirement = nullptr,
                                         const QString& runningFile = {}) const;
    // The requirement text that names this code: its identifier and its signer.
    [[nodiscard]] std::expected<QString, std::int32_t> designatedRequirement() const;

    // Signs the code with a Developer ID identity; `identifier` empty takes the bundle identifier
    // (or the file name of a lone file). Takes write access away from group and others on all
    // that it seals first, and writes the seal without it. Fails with a text for people.
    [[nodiscard]] std::expected<void, QString> sign(const QString& identity,
                                                    const QString& identifier, bool force) const;

private:
    StaticCode(QString path, bool bundle)
        : m_path(std::move(path))
        , m_bundle(bundle) {}

    // What lies in the code, as a seal records it.
    struct Contents {
        // Path relative to the code's root -> digest text, as CodeSignature::files.
        std::map<QString, QString> files;
        // The same path of each regular file -> its permission bits, as CodeSignature::modes.
        std::map<QString, QString> modes;
        // Absolute paths of what lies in the seal's folder beside the seal.
        QStringList unsealed;
        // As Validity::invalid.
        QStringList invalid;
    };

    [[nodiscard]] Contents currentContents() const;
    // Contents/MacOS/<CFBundleExecutable> as the bundle names it (the file itself for lone code).
    [[nodiscard]] QString mainExecutableKey() const;
    // The path, relative to the root, of the regular file the main executable is once links in
    // the bundle are followed, which `sealed` must seal by its digest; else why not, for people.
    [[nodiscard]] std::expected<QString, QString>
    mainExecutable(const std::map<QString, QString>& sealed) const;
    [[nodiscard]] QString absolute(const QString& key) const;

    QString m_path;
    bool m_bundle;
};

} // namespace wyndlark::platform
