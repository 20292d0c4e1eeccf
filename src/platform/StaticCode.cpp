#include "platform/StaticCode.h"

#include "platform/CodeSigningStatus.h"
#include "platform/FileDigestCache.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

const QString kBundleSignatureDir = QStringLiteral("Contents/_CodeSignature");
const QString kBundleSignatureName = QStringLiteral("CodeSignature.json");
// A link is sealed by what it names: "symlink:<target>".
const QString kLinkPrefix = QStringLiteral("symlink:");

// Whoever built a bundle chose what lies in it: its files are read only when they are regular
// files and never past this size, so that a FIFO or a huge file cannot hold up a code check.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

QString infoPlistString(const QString& bundle, const QString& key) {
    const auto bytes = runtime::posix::readRegularFile(
        bundle + QStringLiteral("/Contents/Info.plist"), kMaxFileSize);
    if (!bytes) {
        return {};
    }
    QXmlStreamReader xml(*bytes);
    bool wanted = false;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Only the keys of the top-level dictionary (plist > dict > key) name bundle values.
            if (depth == 3 && xml.name() == u"key") {
                wanted = xml.readElementText() == key;
                --depth;
            } else if (depth == 3 && wanted) {
                return xml.name() == u"string" ? xml.readElementText() : QString();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return {};
}

bool isBundleFolder(const QString& path) {
    return QFileInfo(path + QStringLiteral("/Contents/Info.plist")).isFile();
}

std::optional<QString> fileDigest(const QString& path) {
    return FileDigestCache::shared().digest(path);
}

QString linkTarget(const QString& path) {
    QByteArray buffer(4096, '\0');
    const QByteArray native = QFile::encodeName(path);
    const ssize_t length = ::readlink(native.constData(), buffer.data(), buffer.size());
    return length < 0 ? QString() : QFile::decodeName(buffer.left(length));
}

// Deeper than any bundle lays links on links; a loop ends here too.
constexpr int kMaxLinkHops = 32;

// Whether the link at `key` (a path in the bundle at `root`) leads somewhere inside the bundle when
// followed as the system follows it: every link on the way is taken where it stands, since a
// ".." after a link climbs from where the link leads, not from where it lies, and the way may
// never climb above the root. A link that names an absolute path leads out: the bundle may be
// anywhere.
bool leadsInside(const QString& root, const QString& key) {
    // The path walked so far, from the root, and what is left to walk.
    QStringList at;
    QStringList pending = key.split(u'/');
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part.isEmpty() || part == u".") {
            continue;
        }
        if (part == u"..") {
            if (at.isEmpty()) {
                return false;
            }
            at.removeLast();
            continue;
        }
        at << part;
        const QString here = root + u'/' + at.join(u'/');
        if (!QFileInfo(here).isSymLink()) {
            continue;
        }
        const QString target = linkTarget(here);
        if (++hops > kMaxLinkHops || target.isEmpty() || target.startsWith(u'/')) {
            return false;
        }
        at.removeLast();
        pending = target.split(u'/') + pending;
    }
    return true;
}

QString quotedRequirementValue(const QString& value) {
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

} // namespace

std::expected<StaticCode, std::int32_t> StaticCode::create(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(clean);
    if (!info.exists()) {
        return std::unexpected(CodeSigningStatus::codeNotFound);
    }
    if (info.isDir()) {
        if (!isBundleFolder(clean)) {
            return std::unexpected(CodeSigningStatus::badObjectFormat);
        }
        return StaticCode(clean, true);
    }
    if (!info.isFile()) {
        return std::unexpected(CodeSigningStatus::badObjectFormat);
    }
    // <bundle>/Contents/MacOS/<CFBundleExecutable> is the bundle's own code.
    const QDir macos = info.absoluteDir();
    QDir contents = macos;
    if (macos.dirName() == u"MacOS" && contents.cdUp() && contents.dirName() == u"Contents") {
        QDir bundle = contents;
        if (bundle.cdUp() && isBundleFolder(bundle.absolutePath()) &&
            infoPlistString(bundle.absolutePath(), QStringLiteral("CFBundleExecutable")) ==
                info.fileName()) {
            return StaticCode(QDir::cleanPath(bundle.absolutePath()), true);
        }
    }
    return StaticCode(clean, false);
}

QString StaticCode::signatureFile() const {
    if (m_bundle) {
        return m_path + u'/' + kBundleSignatureDir + u'/' + kBundleSignatureName;
    }
    const QFileInfo info(m_path);
    return info.absolutePath() + QStringLiteral("/_CodeSignature/") + info.fileName() +
           QStringLiteral(".json");
}

QString StaticCode::mainExecutableKey() const {
    if (!m_bundle) {
        return QFileInfo(m_path).fileName();
    }
    return QStringLiteral("Contents/MacOS/") +
           infoPlistString(m_path, QStringLiteral("CFBundleExecutable"));
}

QString StaticCode::absolute(const QString& key) const {
    return m_bundle ? m_path + u'/' + key : QFileInfo(m_path).absolutePath() + u'/' + key;
}

std::map<QString, QString> StaticCode::currentFiles() const {
    std::map<QString, QString> files;
    if (!m_bundle) {
        if (auto digest = fileDigest(m_path)) {
            files.emplace(QFileInfo(m_path).fileName(), *digest);
        }
        return files;
    }
    const QDir root(m_path);
    QDirIterator it(m_path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString absolutePath = it.next();
        const QFileInfo info = it.fileInfo();
        const QString key = root.relativeFilePath(absolutePath);
        if (key.startsWith(kBundleSignatureDir + u'/')) {
            continue;
        }
        if (info.isSymLink()) {
            files.emplace(key, kLinkPrefix + linkTarget(absolutePath));
        } else if (info.isFile()) {
            // An unreadable file is sealed as unreadable, so it never matches a real digest.
            files.emplace(key, fileDigest(absolutePath).value_or(QStringLiteral("unreadable")));
        }
    }
    return files;
}

std::expected<CodeSignature, std::int32_t> StaticCode::signature() const {
    const auto bytes = runtime::posix::readRegularFile(signatureFile(), kMaxFileSize);
    if (!bytes) {
        return std::unexpected(bytes.error().isMissing() ? CodeSigningStatus::notSigned
                                                         : CodeSigningStatus::signatureFailed);
    }
    auto signature = CodeSignature::fromJson(*bytes);
    if (!signature) {
        return std::unexpected(CodeSigningStatus::signatureFailed);
    }
    return *signature;
}

std::expected<QByteArray, std::int32_t> StaticCode::uniqueHash() const {
    QFile file(signatureFile());
    if (!file.exists()) {
        return std::unexpected(CodeSigningStatus::notSigned);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(CodeSigningStatus::signatureFailed);
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

StaticCode::Validity StaticCode::checkValidity(const RequirementExpression* requirement,
                                               const QString& runningFile) const {
    Validity validity;
    const auto signature = this->signature();
    if (!signature) {
        validity.status = signature.error();
        return validity;
    }
    const auto current = currentFiles();
    for (const auto& [key, digest] : signature->files) {
        const auto found = current.find(key);
        if (found == current.end()) {
            validity.missing << absolute(key);
        } else if (found->second != digest) {
            validity.altered << absolute(key);
        }
    }
    for (const auto& [key, digest] : current) {
        if (!signature->files.contains(key)) {
            validity.added << absolute(key);
        }
    }
    if (!validity.altered.isEmpty() || !validity.missing.isEmpty() || !validity.added.isEmpty()) {
        const QString executable = absolute(mainExecutableKey());
        const bool codeChanged =
            validity.altered.contains(executable) || validity.missing.contains(executable);
        validity.status =
            codeChanged ? CodeSigningStatus::signatureFailed : CodeSigningStatus::badResource;
        return validity;
    }
    if (m_bundle) {
        for (const auto& [key, digest] : current) {
            if (digest.startsWith(kLinkPrefix) && !leadsInside(m_path, key)) {
                validity.links << absolute(key) + QStringLiteral(" -> ") +
                                      digest.mid(kLinkPrefix.size());
            }
        }
        if (!validity.links.isEmpty()) {
            validity.status = CodeSigningStatus::invalidSymlink;
            return validity;
        }
    }
    if (!runningFile.isEmpty()) {
        const auto sealed = signature->files.find(mainExecutableKey());
        const auto running = fileDigest(runningFile);
        if (sealed == signature->files.end() || !running || *running != sealed->second) {
            validity.status = CodeSigningStatus::signatureFailed;
            validity.altered << absolute(mainExecutableKey());
            return validity;
        }
    }
    if (requirement && !requirement->isSatisfiedBy(*signature)) {
        validity.status = CodeSigningStatus::requirementFailed;
    }
    return validity;
}

std::expected<QString, std::int32_t> StaticCode::designatedRequirement() const {
    const auto signature = this->signature();
    if (!signature) {
        return std::unexpected(signature.error());
    }
    return QStringLiteral("identifier ") + quotedRequirementValue(signature->identifier) +
           QStringLiteral(" and anchor apple generic"
                          " and certificate 1[field.1.2.840.113635.100.6.2.6]"
                          " and certificate leaf[field.1.2.840.113635.100.6.1.13]"
                          " and certificate leaf[subject.OU] = ") +
           quotedRequirementValue(signature->teamIdentifier);
}

std::expected<void, QString> StaticCode::sign(const QString& identity, const QString& identifier,
                                              bool force) const {
    auto chain = CodeSignature::developerIdChain(identity);
    if (!chain) {
        return std::unexpected(identity + QStringLiteral(": no identity found"));
    }
    if (!force && QFileInfo::exists(signatureFile())) {
        return std::unexpected(m_path + QStringLiteral(": is already signed"));
    }
    CodeSignature signature;
    signature.identifier = identifier;
    if (signature.identifier.isEmpty()) {
        signature.identifier = m_bundle
                                   ? infoPlistString(m_path, QStringLiteral("CFBundleIdentifier"))
                                   : QFileInfo(m_path).fileName();
    }
    if (signature.identifier.isEmpty()) {
        return std::unexpected(m_path + QStringLiteral(": no identifier to sign with"));
    }
    signature.teamIdentifier = chain->front().organizationalUnit;
    signature.chain = std::move(*chain);
    signature.files = currentFiles();
    if (!signature.files.contains(mainExecutableKey())) {
        return std::unexpected(m_path + QStringLiteral(": the main executable ") +
                               mainExecutableKey() + QStringLiteral(" is missing"));
    }
    const QString target = signatureFile();
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        return std::unexpected(target + QStringLiteral(": could not create its folder"));
    }
    const auto written =
        runtime::posix::replaceFile(target, signature.toJson(), runtime::posix::FileMode::standard);
    if (!written) {
        return std::unexpected(target + QStringLiteral(": ") +
                               runtime::posix::errnoText(written.error().errorNumber));
    }
    return {};
}

} // namespace wyndlark::platform
