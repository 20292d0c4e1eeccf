/*
 * Installs and refreshes the backstop launchd agent for the user's GUI domain. arm() checks that
 * the bundle's backstop.sh exists, asks the pin for the bundle's code requirement and builds the
 * wanted property list. If both the file at plistPath and the job launchctl shows already match
 * it, nothing changes. Otherwise a uniquely named candidate is written to the staging folder, the
 * old job is booted out, the candidate is bootstrapped, and only then is it renamed over
 * plistPath. The candidate is discarded on every path that follows a successful write.
 */
#include "app/backstop/LaunchdBackstop.h"

#include "app/state/OwnerOnly.h"
#include "platform/MainBundle.h"
#include "platform/PlatformRoot.h"
#include "platform/PropertyListSerialization.h"
#include "runtime/Log.h"
#include "wyndlark/BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>

namespace wyndlark {

using Dictionary = platform::PropertyListValue::Dictionary;
using Array = platform::PropertyListValue::Array;

// Byte for byte what the agent runs; its "\n" is a backslash and an n, which tr reads as a line
// feed. The error line has the layout of the application's own log lines.
const QString LaunchdBackstop::kAgentScript = QStringLiteral(
    R"script(r="$(/usr/bin/codesign --verify --strict "-R=$1" "$2" 2>&1)" && exec /bin/bash "$2/Contents/Resources/backstop.sh"; mkdir -p "$HOME/Library/Logs/Wyndlark"; printf "%s [error] backstop agent: %s does not satisfy the pinned code requirement; backstop.sh not run. Reinstall Wyndlark (scripts/install.sh). codesign: %s\n" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$2" "$(printf %s "$r" | tr "\n" " ")" >> "$HOME/Library/Logs/Wyndlark/wyndlark.log"; exit 1)script");

namespace {

const QString kLaunchctl = QStringLiteral("/bin/launchctl");

// QFileInfo::suffix is the text after the last dot of the file name, so
// "/Applications/Wyndlark.app" gives "app", while a path whose last component has no dot gives ""
// and is false.
bool isAppBundle(const QString& path) {
    return QFileInfo(path).suffix() == u"app";
}

// The running application's bundle when it runs from one, else the installed bundle: a
// development build that is not an ".app" still arms the agent for the installed copy.
QString bundleToRun(const Paths& paths) {
    const QString running = platform::MainBundle::path();
    return isAppBundle(running) ? running : paths.appBundle;
}

// A real directory is removed with its contents, but a symbolic link, even to a directory, is
// removed as a link only, so its target is left alone.
bool removeEntry(const QFileInfo& entry) {
    if (entry.isDir() && !entry.isSymLink()) {
        return QDir(entry.filePath()).removeRecursively();
    }
    return QFile::remove(entry.filePath());
}

} // namespace

// m_plistPath reads `label` before m_label moves it; this relies on the members being declared,
// and so initialised, in this order. For example, label "L" gives "<launchAgents>/L.plist".
LaunchdBackstop::LaunchdBackstop(const Paths& paths, const BundlePinning& pin,
                                 const CommandRunning& runner, std::optional<QString> bundle,
                                 QString label, uid_t uid)
    : m_plistPath(paths.launchAgents + u'/' + label + QStringLiteral(".plist"))
    , m_bundle(bundle ? *bundle : bundleToRun(paths))
    , m_label(std::move(label))
    , m_uid(uid)
    , m_pin(pin)
    , m_runner(runner) {}

QString LaunchdBackstop::defaultLabel() {
    return QString::fromUtf8(build::kBundleIdentifier) + QStringLiteral(".backstop");
}

// With label "L", this gives "<folder of the plist>/.L.staging". It is in the same folder as the
// plist, so publish's rename stays on one file system.
QString LaunchdBackstop::stagingDirectory() const {
    return QFileInfo(m_plistPath).absolutePath() + QStringLiteral("/.") + m_label +
           QStringLiteral(".staging");
}

// For example, uid 501 gives "gui/501".
QString LaunchdBackstop::domain() const {
    return QStringLiteral("gui/") + QString::number(m_uid);
}

QString LaunchdBackstop::candidatePrefix() const {
    return m_label + QStringLiteral(".candidate-");
}

// The result's error is only a failure to run or finish launchctl. Callers read its exit status
// themselves.
CommandRunning::Result LaunchdBackstop::launchctl(QStringList arguments) const {
    auto run = m_runner.run(platform::path(kLaunchctl), std::move(arguments), kCommandTimeout,
                            StopPolicy::terminateThenKill(), std::nullopt, {});
    co_return co_await run;
}

// With sh -c, the word after the script ("sh") becomes $0, so the requirement is $1 and the bundle
// is $2, as kAgentScript expects. RunAtLoad runs it once when loaded, then every kStartInterval
// seconds.
Dictionary LaunchdBackstop::plistDictionary(const QString& label, const BackstopTarget& target) {
    return Dictionary{
        {QStringLiteral("Label"), label},
        {QStringLiteral("ProgramArguments"),
         Array{QStringLiteral("/bin/sh"), QStringLiteral("-c"), kAgentScript, QStringLiteral("sh"),
               target.requirement, target.bundle}},
        {QStringLiteral("RunAtLoad"), true},
        {QStringLiteral("StartInterval"), kStartInterval},
    };
}

QCoro::Task<std::expected<void, BackstopError>> LaunchdBackstop::arm() {
    const QString script = m_bundle + QStringLiteral("/Contents/Resources/backstop.sh");
    // A bundle without the script is refused before anything on disk or in launchd is touched.
    if (!QFileInfo::exists(script)) {
        co_return std::unexpected(BackstopError::ScriptMissing{script});
    }
    const auto requirement = m_pin.requirement(m_bundle);
    if (!requirement) {
        co_return std::unexpected(BackstopError::CannotPin{m_bundle, requirement.error()});
    }
    const Dictionary wanted = plistDictionary(m_label, BackstopTarget{m_bundle, *requirement});

    // The job is left alone only when the file and the loaded job both match. The job is compared
    // only by program arguments and run interval, through LoadedJob.
    if (plistOnDiskMatches(wanted)) {
        auto asking = loadedJob();
        const auto loaded = co_await std::move(asking);
        // A launchctl that could not be run fails arm. A non-zero status reads as "not loaded" and
        // falls through to a reload.
        if (!loaded) {
            co_return std::unexpected(loaded.error());
        }
        if (*loaded && **loaded == LoadedJob::fromPlist(wanted)) {
            co_return std::expected<void, BackstopError>{};
        }
    }

    // The candidate is written before any bootout, so a failure to serialise or write leaves the
    // loaded job and the plist as they were.
    const auto candidate = writeCandidate(wanted);
    if (!candidate) {
        co_return std::unexpected(candidate.error());
    }
    auto reloading = reload(*candidate);
    const auto reloaded = co_await std::move(reloading);
    // The file at plistPath is left unchanged, though the bootout may already have unloaded the
    // old job.
    if (!reloaded) {
        discard(*candidate);
        co_return std::unexpected(reloaded.error());
    }
    // After a successful rename the candidate path no longer exists, so discard removes only the
    // staging folder, if it is empty.
    const auto published = publish(*candidate);
    discard(*candidate);
    co_return published;
}

// A missing, unreadable, unparsable or non-dictionary file returns false, which forces a rewrite
// and reload.
bool LaunchdBackstop::plistOnDiskMatches(const Dictionary& wanted) const {
    QFile file(m_plistPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const auto onDisk = platform::PropertyListSerialization::propertyList(file.readAll());
    if (!onDisk) {
        return false;
    }
    const auto* dictionary = onDisk->as<Dictionary>();
    return dictionary && *dictionary == wanted;
}

QCoro::Task<std::expected<std::optional<LoadedJob>, BackstopError>>
LaunchdBackstop::loadedJob() const {
    auto running = launchctl({QStringLiteral("print"), domain() + u'/' + m_label});
    const auto result = co_await std::move(running);
    if (!result) {
        co_return std::unexpected(result.error());
    }
    // Any non-zero exit of `launchctl print` is taken as the job not being loaded, not as an
    // error.
    if (result->status != 0) {
        co_return std::optional<LoadedJob>{};
    }
    co_return LoadedJob::fromPrint(result->standardOutput);
}

std::expected<QString, BackstopError>
LaunchdBackstop::writeCandidate(const Dictionary& plist) const {
    const auto data =
        platform::PropertyListSerialization::xmlData(platform::PropertyListValue(plist));
    if (!data) {
        return std::unexpected(BackstopError::NotSerialised{data.error()});
    }
    const QString staging = stagingDirectory();
    if (auto made = OwnerOnly::makePath(staging, 0777); !made) {
        return std::unexpected(made.error());
    }
    // Leftovers from earlier runs are swept first. Only names with this label's candidate prefix
    // are touched.
    sweepCandidates();
    // For example "<staging>/L.candidate-<UUID in capitals>.plist", a new name on every call.
    const QString candidate = staging + u'/' + candidatePrefix() +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                              QStringLiteral(".plist");
    QFile file(candidate);
    // A short write is a failure too. The partly written file stays until the next sweep, which
    // matches its prefix.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(*data) != data->size()) {
        return std::unexpected(BackstopError::CandidateNotWritten{candidate, file.errorString()});
    }
    return candidate;
}

void LaunchdBackstop::sweepCandidates() const {
    const QString prefix = candidatePrefix();
    // LaunchAgents itself is swept as well, so candidates carrying this prefix there are removed
    // too.
    for (const QString& folder : {stagingDirectory(), QFileInfo(m_plistPath).absolutePath()}) {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (entry.fileName().startsWith(prefix)) {
                (void)removeEntry(entry);
            }
        }
    }
}

QCoro::Task<std::expected<void, BackstopError>>
LaunchdBackstop::reload(const QString& candidate) const {
    // Bootout's exit status is not checked, since a job that is not loaded makes it fail. Only a
    // failure to run launchctl stops the reload.
    auto bootingOut = launchctl({QStringLiteral("bootout"), domain() + u'/' + m_label});
    const auto bootout = co_await std::move(bootingOut);
    if (!bootout) {
        co_return std::unexpected(bootout.error());
    }
    // launchd loads the job from the staging path; publish then moves that file into place.
    auto bootstrapping = launchctl({QStringLiteral("bootstrap"), domain(), candidate});
    const auto bootstrap = co_await std::move(bootstrapping);
    if (!bootstrap) {
        co_return std::unexpected(bootstrap.error());
    }
    if (bootstrap->status != 0) {
        co_return std::unexpected(
            BackstopError::BootstrapFailed{bootstrap->status, bootstrap->standardError});
    }
    co_return std::expected<void, BackstopError>{};
}

std::expected<void, BackstopError> LaunchdBackstop::publish(const QString& candidate) const {
    // rename(2) replaces the target in one step, so the plist is never seen half written. errno is
    // read at once, before anything can change it.
    if (::rename(QFile::encodeName(candidate).constData(),
                 QFile::encodeName(m_plistPath).constData()) != 0) {
        return std::unexpected(BackstopError::NotPublished{m_plistPath, errno});
    }
    return {};
}

void LaunchdBackstop::discard(const QString& candidate) const {
    const QFileInfo entry(candidate);
    // exists() follows links and is false for a dangling symbolic link, so isSymLink catches a
    // link that is still there.
    if (entry.exists() || entry.isSymLink()) {
        QFile file(candidate);
        if (!file.remove()) {
            Log::error(QStringLiteral("could not remove backstop candidate plist ") +
                       entry.fileName() + QStringLiteral(": ") + file.errorString());
        }
    }
    (void)::rmdir(QFile::encodeName(stagingDirectory()).constData());
}

} // namespace wyndlark
