#include "platform/StaticCode.h"

#include "platform/CodeSigningStatus.h"
#include "platform/FileDigestCache.h"
#include "runtime/posix/ClearPermissions.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/FileTypeText.h"
#include "runtime/posix/FolderEntries.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyndlark::platform {

namespace {

const QString kBundleSignatureDir = QStringLiteral("Contents/_CodeSignature");
const QString kBundleSignatureName = QStringLiteral("CodeSignature.json");
// A link is sealed by what it names: "symlink:<target>".
const QString kLinkPrefix = QStringLiteral("symlink:");
// A regular file is sealed by its contents: "sha256:<hex>".
const QString kDigestPrefix = QStringLiteral("sha256:");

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

// Where the path `key` in the bundle at `root` leads when followed as the system follows it, as a
// path relative to the root; absent when the way leaves the bundle. Every link on the way is taken
// where it stands, since a ".." after a link climbs from where the link leads, not from where it
// lies, and the way may never climb above the root. A link that names an absolute path leads out:
// the bundle may be anywhere.
std::optional<QString> followInside(const QString& root, const QString& key) {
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
                return std::nullopt;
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
            return std::nullopt;
        }
        at.removeLast();
        pending = target.split(u'/') + pending;
    }
    return at.join(u'/');
}

// A name as people can read it: what is not UTF-8, and control characters, as "\xNN" per byte.
QString escapedName(const QByteArray& bytes) {
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        const qsizetype length = lead < 0x80             ? 1
                                 : (lead & 0xe0) == 0xc0 ? 2
                                 : (lead & 0xf0) == 0xe0 ? 3
                                 : (lead & 0xf8) == 0xf0 ? 4
                                                         : 0;
        const QByteArrayView sequence = length > 0 && i + length <= bytes.size()
                                            ? QByteArrayView(bytes).sliced(i, length)
                                            : QByteArrayView();
        if (!sequence.isEmpty() && sequence.isValidUtf8() && lead >= 0x20 && lead != 0x7f) {
            text += QString::fromUtf8(sequence);
            i += length;
        } else {
            text += QStringLiteral("\\x%1").arg(static_cast<uint>(lead), 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return text;
}

QString modeText(mode_t mode) {
    return QString::number(mode & 07777, 8);
}

// A bit that would run the file with its owner's or group's rights is never sealed. A folder's
// set-group-ID bit only passes its group on to what is made in it, as shared folders do, and
// grants nothing: it is left alone.
void noteSpecialBits(const QString& shown, mode_t mode, QStringList& invalid) {
    if ((mode & S_ISUID) != 0) {
        invalid << shown + QStringLiteral(": has the set-user-ID bit");
    }
    if ((mode & S_ISGID) != 0) {
        invalid << shown + QStringLiteral(": has the set-group-ID bit");
    }
}

// Others who may write a file or a folder of the code may put their own code in it whenever they
// like, sealed or not, and some other user then runs it: that fails whatever the seal says.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

void noteWritable(const QString& shown, mode_t mode, QStringList& invalid) {
    if ((mode & kWritableByOthers) != 0) {
        invalid << shown + QStringLiteral(": is writable by its group or by others");
    }
}

// The seal's folder holds the seal alone: whatever else lies there (`folder`, reached as `name` in
// the folder `parent`) is named in `unsealed`, since nothing checks it.
void noteSealFolder(const QString& folder, int parent, const QByteArray& name,
                    const struct stat& status, QStringList& unsealed, QStringList& invalid) {
    if (!S_ISDIR(status.st_mode)) {
        unsealed << folder;
        return;
    }
    auto entries = runtime::posix::FolderEntries::open(parent, name, O_NOFOLLOW);
    const auto names = entries ? entries->names() : std::unexpected(entries.error());
    if (!names) {
        invalid << folder + QStringLiteral(": ") + runtime::posix::errnoText(names.error());
        return;
    }
    struct stat own {};
    if (::fstat(entries->fd(), &own) == 0) {
        noteWritable(folder, own.st_mode, invalid);
    }
    const QByteArray seal = kBundleSignatureName.toUtf8();
    for (const QByteArray& inside : *names) {
        struct stat sealStatus {};
        if (inside == seal &&
            ::fstatat(entries->fd(), inside.constData(), &sealStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(sealStatus.st_mode)) {
            noteWritable(folder + u'/' + kBundleSignatureName, sealStatus.st_mode, invalid);
            continue;
        }
        unsealed << folder + u'/' + escapedName(inside);
    }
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

StaticCode::Contents StaticCode::currentContents() const {
    Contents contents;
    if (!m_bundle) {
        const QString name = QFileInfo(m_path).fileName();
        if (auto digest = fileDigest(m_path)) {
            contents.files.emplace(name, *digest);
        }
        struct stat status {};
        if (::stat(QFile::encodeName(m_path).constData(), &status) == 0 &&
            S_ISREG(status.st_mode)) {
            contents.modes.emplace(name, modeText(status.st_mode));
            noteSpecialBits(m_path, status.st_mode, contents.invalid);
            noteWritable(m_path, status.st_mode, contents.invalid);
        }
        return contents;
    }
    // Read by the names' bytes: a name that is not UTF-8 cannot be sealed by a text key, and a
    // decoded stand-in for it would name another file or none.
    const QByteArray root = QFile::encodeName(m_path);
    const QByteArray sealFolder = kBundleSignatureDir.toUtf8();
    std::vector<QByteArray> folders{QByteArray()};
    while (!folders.empty()) {
        const QByteArray folder = folders.back();
        folders.pop_back();
        const QByteArray folderPath = folder.isEmpty() ? root : root + '/' + folder;
        const QString shownFolder = folder.isEmpty() ? m_path : m_path + u'/' + escapedName(folder);
        // The bundle's own folder is taken where a link to it leads, as its path names it; a
        // folder in it was seen as one and is never followed as a link.
        auto entries = runtime::posix::FolderEntries::open(AT_FDCWD, folderPath,
                                                           folder.isEmpty() ? 0 : O_NOFOLLOW);
        const auto names = entries ? entries->names() : std::unexpected(entries.error());
        if (!names) {
            contents.invalid << shownFolder + QStringLiteral(": ") +
                                    runtime::posix::errnoText(names.error());
            continue;
        }
        const int fd = entries->fd();
        struct stat own {};
        if (::fstat(fd, &own) == 0) {
            noteWritable(shownFolder, own.st_mode, contents.invalid);
        }
        for (const QByteArray& name : *names) {
            const QByteArray relative = folder.isEmpty() ? name : folder + '/' + name;
            const QString shown = m_path + u'/' + escapedName(relative);
            if (!QByteArrayView(name).isValidUtf8()) {
                contents.invalid << shown + QStringLiteral(": the name is not valid UTF-8");
                continue;
            }
            struct stat status {};
            if (::fstatat(fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                contents.invalid << shown + QStringLiteral(": ") + runtime::posix::errnoText(errno);
                continue;
            }
            const QString key = QString::fromUtf8(relative);
            if (relative == sealFolder) {
                noteSealFolder(m_path + u'/' + kBundleSignatureDir, fd, name, status,
                               contents.unsealed, contents.invalid);
            } else if (S_ISLNK(status.st_mode)) {
                QByteArray target(4096, '\0');
                const ssize_t length =
                    ::readlinkat(fd, name.constData(), target.data(), target.size());
                target.truncate(std::max<ssize_t>(length, 0));
                if (!target.isValidUtf8()) {
                    contents.invalid << shown + QStringLiteral(": the link names ") +
                                            escapedName(target) +
                                            QStringLiteral(", which is not valid UTF-8");
                } else {
                    contents.files.emplace(key, kLinkPrefix + QString::fromUtf8(target));
                }
            } else if (S_ISREG(status.st_mode)) {
                // An unreadable file is sealed as unreadable, so it never matches a real digest.
                contents.files.emplace(
                    key, fileDigest(m_path + u'/' + key).value_or(QStringLiteral("unreadable")));
                contents.modes.emplace(key, modeText(status.st_mode));
                noteSpecialBits(shown, status.st_mode, contents.invalid);
                noteWritable(shown, status.st_mode, contents.invalid);
            } else if (S_ISDIR(status.st_mode)) {
                folders.push_back(relative);
            } else {
                contents.invalid << shown + QStringLiteral(": is ") +
                                        runtime::posix::fileTypeText(status.st_mode) +
                                        QStringLiteral(", which no seal covers");
            }
        }
    }
    contents.invalid.sort();
    contents.unsealed.sort();
    return contents;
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

std::expected<QString, QString>
StaticCode::mainExecutable(const std::map<QString, QString>& sealed) const {
    if (!m_bundle) {
        return mainExecutableKey();
    }
    const QString name = infoPlistString(m_path, QStringLiteral("CFBundleExecutable"));
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..") {
        return std::unexpected(m_path +
                               QStringLiteral("/Contents/Info.plist: CFBundleExecutable \"") +
                               name + QStringLiteral("\" names no file in Contents/MacOS"));
    }
    const QString key = mainExecutableKey();
    const auto resolved = followInside(m_path, key);
    const auto found = resolved ? sealed.find(*resolved) : sealed.end();
    if (found == sealed.end() || !found->second.startsWith(kDigestPrefix) ||
        resolved->startsWith(kBundleSignatureDir + u'/')) {
        return std::unexpected(absolute(key) +
                               QStringLiteral(": the main executable is no sealed regular file "
                                              "in the bundle"));
    }
    return *resolved;
}

StaticCode::Validity StaticCode::checkValidity(const RequirementExpression* requirement,
                                               const QString& runningFile) const {
    Validity validity;
    const auto signature = this->signature();
    if (!signature) {
        validity.status = signature.error();
        return validity;
    }
    const Contents contents = currentContents();
    const auto& current = contents.files;
    for (const auto& [key, digest] : signature->files) {
        const auto found = current.find(key);
        if (found == current.end()) {
            validity.missing << absolute(key);
        } else if (found->second != digest) {
            validity.altered << absolute(key);
        } else if (!signature->modes.empty() && digest.startsWith(kDigestPrefix)) {
            const auto sealedMode = signature->modes.find(key);
            const auto mode = contents.modes.find(key);
            if (sealedMode == signature->modes.end() || mode == contents.modes.end() ||
                sealedMode->second != mode->second) {
                validity.altered << absolute(key);
            }
        }
    }
    for (const auto& [key, digest] : current) {
        if (!signature->files.contains(key)) {
            validity.added << absolute(key);
        }
    }
    validity.added << contents.unsealed;
    validity.invalid = contents.invalid;
    const auto main = mainExecutable(signature->files);
    const QString mainKey = main.value_or(mainExecutableKey());
    if (!validity.altered.isEmpty() || !validity.missing.isEmpty() || !validity.added.isEmpty() ||
        !validity.invalid.isEmpty()) {
        const bool codeChanged = std::ranges::any_of(
            QStringList{absolute(mainKey), absolute(mainExecutableKey())},
            [&](const QString& path) {
                return validity.altered.contains(path) || validity.missing.contains(path);
            });
        validity.status =
            codeChanged ? CodeSigningStatus::signatureFailed : CodeSigningStatus::badResource;
        return validity;
    }
    if (m_bundle) {
        for (const auto& [key, digest] : current) {
            if (digest.startsWith(kLinkPrefix) && !followInside(m_path, key)) {
                validity.links << absolute(key) + QStringLiteral(" -> ") +
                                      digest.mid(kLinkPrefix.size());
            }
        }
        if (!validity.links.isEmpty()) {
            validity.status = CodeSigningStatus::invalidSymlink;
            return validity;
        }
    }
    if (!main) {
        validity.status = CodeSigningStatus::badMainExecutable;
        validity.invalid << main.error();
        return validity;
    }
    if (!runningFile.isEmpty()) {
        const auto sealed = signature->files.find(mainKey);
        const auto running = fileDigest(runningFile);
        if (sealed == signature->files.end() || !running || *running != sealed->second) {
            validity.status = CodeSigningStatus::signatureFailed;
            validity.altered << absolute(mainKey);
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
    // What is signed is then checked with no write access for others, so a bundle laid out under
    // a permissive umask (0002 gives folders 0775) would fail every check: signing takes that
    // access away instead of leaving the signer's umask to decide. What cannot be changed is
    // refused below, as verification would refuse it.
    runtime::posix::clearPermissions(m_path, kWritableByOthers);
    Contents contents = currentContents();
    // Signed, these would fail every check of the seal.
    if (!contents.invalid.isEmpty()) {
        return std::unexpected(contents.invalid.join(QStringLiteral("; ")));
    }
    if (!contents.unsealed.isEmpty()) {
        return std::unexpected(contents.unsealed.front() +
                               QStringLiteral(": only the seal may lie in ") + m_path + u'/' +
                               kBundleSignatureDir);
    }
    signature.files = std::move(contents.files);
    signature.modes = std::move(contents.modes);
    if (!signature.files.contains(mainExecutableKey())) {
        return std::unexpected(m_path + QStringLiteral(": the main executable ") +
                               mainExecutableKey() + QStringLiteral(" is missing"));
    }
    if (const auto main = mainExecutable(signature.files); !main) {
        return std::unexpected(main.error());
    }
    const QString target = signatureFile();
    // Neither the seal nor its folder is ever writable by others, even for a moment: a writer who
    // opened it then could change it whenever they like.
    if (::mkdir(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), 0755) != 0 &&
        errno != EEXIST) {
        return std::unexpected(target + QStringLiteral(": could not create its folder"));
    }
    const auto written = runtime::posix::replaceFile(target, signature.toJson(),
                                                     runtime::posix::FileMode::published);
    if (!written) {
        return std::unexpected(target + QStringLiteral(": ") +
                               runtime::posix::errnoText(written.error().errorNumber));
    }
    return {};
}

} // namespace wyndlark::platform
