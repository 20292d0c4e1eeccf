#include "app/backstop/LaunchdBackstop.h"

#include "app/process/CancellableCommand.h"
#include "app/state/OwnerOnly.h"
#include "platform/MainBundle.h"
#include "platform/PlatformRoot.h"
#include "platform/PropertyListSerialization.h"
#include "runtime/Decimal.h"
#include "runtime/Log.h"
#include "wyndlark/BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wyndlark {

using Dictionary = platform::PropertyListValue::Dictionary;
using Array = platform::PropertyListValue::Array;

// Byte for byte what the agent runs; its "\n" is a backslash and an n, which tr reads as a line
// feed. The error line has the layout of the application's own log lines.
const QString LaunchdBackstop::kAgentScript = QStringLiteral(
    R"script(r="$(/usr/bin/codesign --verify --strict "-R=$1" "$2" 2>&1)" && exec /bin/bash "$2/Contents/Resources/backstop.sh"; mkdir -p "$HOME/Library/Logs/Wyndlark"; printf "%s [error] backstop agent: %s does not satisfy the pinned code requirement; backstop.sh not run. Reinstall Wyndlark (scripts/install.sh). codesign: %s\n" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$2" "$(printf %s "$r" | tr "\n" " ")" >> "$HOME/Library/Logs/Wyndlark/wyndlark.log"; exit 1)script");

namespace {

const QString kLaunchctl = QStringLiteral("/bin/launchctl");

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isAppBundle(const QString& path) {
    return QFileInfo(path).suffix() == u"app";
}

// The running application's bundle when it runs from one, else the installed bundle: a
// development build that is not an ".app" still arms the agent for the installed copy.
QString bundleToRun(const Paths& paths) {
    const QString running = platform::MainBundle::path();
    return isAppBundle(running) ? running : paths.appBundle;
}

// A path with its symbolic links resolved, or as it is written when it does not exist.
QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool removeEntry(const QFileInfo& entry) {
    if (entry.isDir() && !entry.isSymLink()) {
        return QDir(entry.filePath()).removeRecursively();
    }
    return QFile::remove(entry.filePath());
}

} // namespace

LaunchdBackstop::LoadedJob::LoadedJob(const Dictionary& plist) {
    if (const auto found = plist.find(QStringLiteral("ProgramArguments")); found != plist.end()) {
        programArguments = found->second.stringList().value_or(QStringList());
    }
    if (const auto found = plist.find(QStringLiteral("StartInterval")); found != plist.end()) {
        if (const auto* interval = found->second.as<qint64>()) {
            runInterval = *interval;
        }
    }
}

LaunchdBackstop::LaunchdBackstop(const Paths& paths, std::optional<QString> bundle, Pin pin,
                                 QString label, uid_t uid, Run run)
    : m_plistPath(paths.launchAgents + u'/' + label + QStringLiteral(".plist"))
    , m_bundle(bundle ? *bundle : bundleToRun(paths))
    , m_label(std::move(label))
    , m_uid(uid)
    , m_pin(std::move(pin))
    , m_run(std::move(run)) {}

QString LaunchdBackstop::defaultLabel() {
    return QString::fromUtf8(build::kBundleIdentifier) + QStringLiteral(".backstop");
}

std::expected<QString, CodeRequirement::CheckError>
LaunchdBackstop::defaultPin(const QString& bundle) {
    QString requirement;
    if (isAppBundle(platform::MainBundle::path())) {
        auto running = CodeRequirement::running();
        if (!running) {
            return std::unexpected(CodeRequirement::CheckError{running.error()});
        }
        if (resolved(running->path) != resolved(bundle)) {
            return std::unexpected(CodeRequirement::CheckError{CodeRequirement::VerifyError{
                bundle, running->requirement,
                QStringLiteral("this process runs from ") + running->path +
                    QStringLiteral(", not from that bundle")}});
        }
        requirement = running->requirement;
    } else {
        auto designated = CodeRequirement::designated(bundle);
        if (!designated) {
            return std::unexpected(CodeRequirement::CheckError{designated.error()});
        }
        requirement = *designated;
    }
    if (auto verified = CodeRequirement::verify(bundle, requirement); !verified) {
        return std::unexpected(verified.error());
    }
    return requirement;
}

QCoro::Task<std::expected<ShellResult, CommandError>>
LaunchdBackstop::defaultRun(QString exe, QStringList args) {
    const CancellableCommand runner;
    auto run = runner.run(std::move(exe), std::move(args), runtime::Seconds(kCommandTimeout),
                          StopPolicy::terminateThenKill());
    co_return co_await std::move(run);
}

QString LaunchdBackstop::stagingDirectory() const {
    return QFileInfo(m_plistPath).absolutePath() + QStringLiteral("/.") + m_label +
           QStringLiteral(".staging");
}

QString LaunchdBackstop::domain() const {
    return QStringLiteral("gui/") + QString::number(m_uid);
}

QString LaunchdBackstop::candidatePrefix() const {
    return m_label + QStringLiteral(".candidate-");
}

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
    if (!QFileInfo::exists(script)) {
        co_return std::unexpected(
            BackstopError{QStringLiteral("backstop.sh is not sealed in the app bundle at ") +
                          script + QStringLiteral("; run scripts/install.sh")});
    }
    const auto requirement = m_pin(m_bundle);
    if (!requirement) {
        co_return std::unexpected(
            BackstopError{QStringLiteral("the recovery agent cannot pin ") + m_bundle +
                          QStringLiteral(": ") + requirement.error().description() +
                          QStringLiteral(". Reinstall with scripts/install.sh")});
    }
    const Dictionary wanted = plistDictionary(m_label, BackstopTarget{m_bundle, *requirement});

    if (plistOnDiskMatches(wanted)) {
        auto asking = loadedJob();
        const auto loaded = co_await std::move(asking);
        if (!loaded) {
            co_return std::unexpected(loaded.error());
        }
        if (*loaded && **loaded == LoadedJob(wanted)) {
            co_return std::expected<void, BackstopError>{};
        }
    }

    const auto candidate = writeCandidate(wanted);
    if (!candidate) {
        co_return std::unexpected(candidate.error());
    }
    auto reloading = reload(*candidate);
    const auto reloaded = co_await std::move(reloading);
    if (!reloaded) {
        discard(*candidate);
        co_return std::unexpected(reloaded.error());
    }
    const auto published = publish(*candidate);
    discard(*candidate);
    co_return published;
}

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

QCoro::Task<std::expected<std::optional<LaunchdBackstop::LoadedJob>, BackstopError>>
LaunchdBackstop::loadedJob() const {
    auto running =
        m_run(platform::path(kLaunchctl), {QStringLiteral("print"), domain() + u'/' + m_label});
    const auto result = co_await std::move(running);
    if (!result) {
        co_return std::unexpected(BackstopError{result.error().description()});
    }
    if (result->status != 0) {
        co_return std::optional<LoadedJob>{};
    }
    co_return loadedJobFromPrint(result->standardOutput);
}

std::optional<LaunchdBackstop::LoadedJob>
LaunchdBackstop::loadedJobFromPrint(const QString& output) {
    const QString open = QStringLiteral("\targuments = {");
    const QString close = QStringLiteral("\t}");
    const QString intervalPrefix = QStringLiteral("\trun interval = ");
    const QString intervalSuffix = QStringLiteral(" seconds");
    bool inArguments = false;
    std::optional<QStringList> arguments;
    std::optional<qint64> interval;
    for (const QString& line : output.split(u'\n')) {
        if (inArguments) {
            if (line == close) {
                inArguments = false;
            } else if (line.startsWith(QStringLiteral("\t\t"))) {
                arguments->append(line.mid(2));
            } else {
                return std::nullopt;
            }
        } else if (line == open) {
            if (arguments) {
                return std::nullopt;
            }
            arguments = QStringList();
            inArguments = true;
        } else if (line.startsWith(intervalPrefix) && line.endsWith(intervalSuffix)) {
            const qsizetype length = line.size() - intervalPrefix.size() - intervalSuffix.size();
            interval =
                length > 0
                    ? text::decimal<qint64>(QStringView(line).mid(intervalPrefix.size(), length))
                    : std::nullopt;
        }
    }
    if (!arguments || inArguments) {
        return std::nullopt;
    }
    return LoadedJob(std::move(*arguments), interval);
}

std::expected<QString, BackstopError>
LaunchdBackstop::writeCandidate(const Dictionary& plist) const {
    const auto data =
        platform::PropertyListSerialization::xmlData(platform::PropertyListValue(plist));
    if (!data) {
        return std::unexpected(BackstopError{
            QStringLiteral("the backstop agent's property list could not be serialised: ") +
            data.error()});
    }
    const QString staging = stagingDirectory();
    if (auto made = OwnerOnly::makePath(staging, 0777); !made) {
        return std::unexpected(BackstopError{made.error().description()});
    }
    sweepCandidates();
    const QString candidate = staging + u'/' + candidatePrefix() +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                              QStringLiteral(".plist");
    QFile file(candidate);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(*data) != data->size()) {
        return std::unexpected(BackstopError{QStringLiteral("could not write ") + candidate +
                                             QStringLiteral(": ") + file.errorString()});
    }
    return candidate;
}

void LaunchdBackstop::sweepCandidates() const {
    const QString prefix = candidatePrefix();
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
    const QString launchctl = platform::path(kLaunchctl);
    auto bootingOut = m_run(launchctl, {QStringLiteral("bootout"), domain() + u'/' + m_label});
    const auto bootout = co_await std::move(bootingOut);
    if (!bootout) {
        co_return std::unexpected(BackstopError{bootout.error().description()});
    }
    auto bootstrapping = m_run(launchctl, {QStringLiteral("bootstrap"), domain(), candidate});
    const auto bootstrap = co_await std::move(bootstrapping);
    if (!bootstrap) {
        co_return std::unexpected(BackstopError{bootstrap.error().description()});
    }
    if (bootstrap->status != 0) {
        co_return std::unexpected(BackstopError{
            QStringLiteral("launchctl bootstrap failed (") + QString::number(bootstrap->status) +
            QStringLiteral("): ") + bootstrap->standardError.trimmed()});
    }
    co_return std::expected<void, BackstopError>{};
}

std::expected<void, BackstopError> LaunchdBackstop::publish(const QString& candidate) const {
    if (::rename(QFile::encodeName(candidate).constData(),
                 QFile::encodeName(m_plistPath).constData()) != 0) {
        return std::unexpected(BackstopError{
            QStringLiteral("backstop agent loaded but its plist could not be published to ") +
            m_plistPath + QStringLiteral(": ") + systemError(errno)});
    }
    return {};
}

void LaunchdBackstop::discard(const QString& candidate) const {
    const QFileInfo entry(candidate);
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
