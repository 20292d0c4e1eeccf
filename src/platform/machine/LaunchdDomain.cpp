/*
 * Keeps the jobs of one simulated launchd domain as files in a per-domain folder. bootstrap()
 * parses a property list into a LaunchdJob and writes a wrapper file holding the definition,
 * source path and a fresh load id. read() parses that wrapper back, and job() and jobs() use it.
 * status() and setStatus() keep a JSON status file per label, and status() ignores any status
 * recorded under another load id. Loads and unloads take an exclusive lock on a file in the
 * folder. print() renders a job with its current status in launchctl's layout.
 */
#include "platform/machine/LaunchdDomain.h"

#include "platform/PropertyListSerialization.h"
#include "platform/StateFile.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"
#include "runtime/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

const QString kDefinition = QStringLiteral("Definition");
const QString kPath = QStringLiteral("Path");
const QString kLoadId = QStringLiteral("LoadIdentifier");

// Pairs the error number with the text of that number.
LaunchdDomain::Failure failure(int code) {
    return {code, runtime::posix::errnoText(code)};
}

// A state file of the domain that is there but cannot be read or holds no job.
LaunchdDomain::Failure unreadable(const QString& why) {
    // Reports EIO but carries the caller's explanation instead of the error number's text.
    return {EIO, why};
}

// Serialises the loads and unloads of a domain between concurrent launchctl runs: the lock is
// held until the descriptor goes.
UniqueFd lockFolder(const QString& folder) {
    // The lock file lives inside the domain folder, so the folder must exist first. When open
    // fails, the returned descriptor is invalid and no lock is taken.
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.lock"));
    UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.isValid()) {
        ::flock(fd.get(), LOCK_EX);
    }
    return fd;
}

bool save(const QString& file, const QByteArray& data) {
    // Only success or failure of the replacement is kept; the error detail is dropped.
    return runtime::posix::replaceFile(file, data, runtime::posix::FileMode::standard).has_value();
}

} // namespace

LaunchdDomain::LaunchdDomain(QString root, QString name)
    : m_root(std::move(root))
    , m_name(std::move(name)) {}

QString LaunchdDomain::folder() const {
    // A name such as "gui/501" becomes the folder <root>/sim/launchd/gui-501.
    QString flat = m_name;
    flat.replace(u'/', u'-');
    return m_root + QStringLiteral("/sim/launchd/") + flat;
}

QString LaunchdDomain::jobFile(const QString& label) const {
    return folder() + u'/' + label + QStringLiteral(".plist");
}

QString LaunchdDomain::statusFile(const QString& label) const {
    return folder() + u'/' + label + QStringLiteral(".status.json");
}

std::expected<LaunchdDomain::Loaded, LaunchdDomain::Failure>
LaunchdDomain::bootstrap(const QString& plistPath) const {
    // An open failure keeps its own error number, so a missing file reports ENOENT. A failure at
    // any later step, such as a file that is not regular, reports EIO.
    const auto bytes = runtime::posix::readRegularFile(plistPath, StateFile::kMaxSize);
    if (!bytes) {
        const auto& error = bytes.error();
        return std::unexpected(failure(
            error.step == runtime::posix::ReadFileError::Step::open ? error.errorNumber : EIO));
    }
    const auto plist = PropertyListSerialization::propertyList(*bytes);
    const auto* dictionary = plist ? plist->as<PropertyListValue::Dictionary>() : nullptr;
    if (!dictionary) {
        return std::unexpected(failure(EIO));
    }
    auto job = LaunchdJob::fromPlist(*dictionary);
    // The label becomes part of the job file's path, so a "/" would place the file outside the
    // domain folder or in a subfolder of it.
    if (!job || job->label.contains(u'/')) {
        return std::unexpected(failure(EIO));
    }
    if (!QDir().mkpath(folder())) {
        return std::unexpected(failure(EIO));
    }
    // The lock is held until the function returns. The existence check and the save therefore
    // happen together, and two concurrent loads of one label cannot both succeed.
    const UniqueFd lock = lockFolder(folder());
    if (QFileInfo::exists(jobFile(job->label))) {
        return std::unexpected(failure(EIO));
    }
    // The source path is made absolute, and each load gets a new UUID as its load id.
    Loaded loaded{*job, *dictionary, QFileInfo(plistPath).absoluteFilePath(),
                  QUuid::createUuid().toString(QUuid::WithoutBraces)};
    // This is the wrapper layout that read() requires: all three keys, with a dictionary and two
    // strings.
    const auto data = PropertyListSerialization::xmlData(PropertyListValue::Dictionary{
        {kDefinition, loaded.plist}, {kPath, loaded.path}, {kLoadId, loaded.loadId}});
    if (!data || !save(jobFile(job->label), *data)) {
        return std::unexpected(failure(EIO));
    }
    return loaded;
}

std::expected<void, LaunchdDomain::Failure> LaunchdDomain::bootout(const QString& label) const {
    // An invalid label or a domain with no folder is reported as "no such job" before any lock is
    // taken.
    if (label.isEmpty() || label.contains(u'/') || !QDir(folder()).exists()) {
        return std::unexpected(failure(ESRCH));
    }
    const UniqueFd lock = lockFolder(folder());
    // A failed removal, such as a file that does not exist, means no such job was loaded. The
    // status file is then removed on a best-effort basis.
    if (!QFile::remove(jobFile(label))) {
        return std::unexpected(failure(ESRCH));
    }
    QFile::remove(statusFile(label));
    return {};
}

std::expected<std::optional<LaunchdDomain::Loaded>, LaunchdDomain::Failure>
LaunchdDomain::read(const QString& path) const {
    const auto bytes = StateFile::read(path);
    if (!bytes) {
        return std::unexpected(unreadable(bytes.error()));
    }
    // No bytes means no file, which is reported as an absent job rather than a failure.
    if (!*bytes) {
        return std::optional<Loaded>();
    }
    const auto noJob = [&path] {
        return unreadable(path + QStringLiteral(" holds no loaded job"));
    };
    const auto stored = PropertyListSerialization::propertyList(**bytes);
    const auto* wrapper = stored ? stored->as<PropertyListValue::Dictionary>() : nullptr;
    // A missing key or a value of the wrong type makes the file count as holding no job, which
    // reports EIO with the path.
    if (!wrapper || !wrapper->contains(kDefinition) || !wrapper->contains(kPath) ||
        !wrapper->contains(kLoadId)) {
        return std::unexpected(noJob());
    }
    const auto* definition = wrapper->at(kDefinition).as<PropertyListValue::Dictionary>();
    const auto* source = wrapper->at(kPath).as<QString>();
    const auto* loadId = wrapper->at(kLoadId).as<QString>();
    if (!definition || !source || !loadId) {
        return std::unexpected(noJob());
    }
    // No bundle is passed here, nor in bootstrap(), so only "Program" or the first argument
    // supplies the program.
    auto job = LaunchdJob::fromPlist(*definition);
    if (!job) {
        return std::unexpected(noJob());
    }
    return std::optional<Loaded>(Loaded{*job, *definition, *source, *loadId});
}

std::expected<std::optional<LaunchdDomain::Loaded>, LaunchdDomain::Failure>
LaunchdDomain::job(const QString& label) const {
    // An empty label, or one with a "/", can never be a stored job, so it reads as absent instead
    // of being looked up.
    if (label.isEmpty() || label.contains(u'/')) {
        return std::optional<Loaded>();
    }
    return read(jobFile(label));
}

std::expected<std::vector<LaunchdDomain::Loaded>, LaunchdDomain::Failure>
LaunchdDomain::jobs() const {
    std::vector<Loaded> loaded;
    // Whatever has the name of a job is one, a FIFO or a folder too: it is read, and refused.
    const QStringList files = QDir(folder()).entryList(
        {QStringLiteral("*.plist")}, QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
        QDir::Name);
    for (const QString& file : files) {
        auto job = read(folder() + u'/' + file);
        // One unreadable job file fails the whole listing.
        if (!job) {
            return std::unexpected(job.error());
        }
        if (*job) {
            loaded.push_back(std::move(**job));
        }
    }
    return loaded;
}

std::expected<LaunchdDomain::Status, LaunchdDomain::Failure>
LaunchdDomain::status(const Loaded& loaded) const {
    const auto stored = StateFile::readObject(statusFile(loaded.job.label));
    if (!stored) {
        return std::unexpected(unreadable(stored.error()));
    }
    Status status;
    status.loadId = loaded.loadId;
    // Without a status file, the status is fresh: the current load id, zero runs, and no pid or
    // exit.
    if (!*stored) {
        return status;
    }
    const QJsonObject& object = **stored;
    // A status written for an earlier load of the same label is ignored, and a fresh status is
    // returned.
    if (object.value(QStringLiteral("loadId")).toString() != loaded.loadId) {
        return status;
    }
    if (const QJsonValue pid = object.value(QStringLiteral("pid")); pid.isDouble()) {
        status.pid = pid.toInteger();
    }
    // A missing or non-numeric "runs" reads as 0.
    status.runs = object.value(QStringLiteral("runs")).toInteger();
    if (const QJsonValue last = object.value(QStringLiteral("lastExit")); last.isDouble()) {
        status.lastExit = last.toInt();
    }
    return status;
}

// An absent pid or exit is omitted from the file, so status() reads it back as absent. A failed
// write is ignored.
void LaunchdDomain::setStatus(const QString& label, const Status& status) const {
    QJsonObject object{{QStringLiteral("loadId"), status.loadId},
                       {QStringLiteral("runs"), status.runs}};
    if (status.pid) {
        object.insert(QStringLiteral("pid"), *status.pid);
    }
    if (status.lastExit) {
        object.insert(QStringLiteral("lastExit"), *status.lastExit);
    }
    (void)save(statusFile(label), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::expected<QString, LaunchdDomain::Failure> LaunchdDomain::print(const Loaded& loaded) const {
    const LaunchdJob& job = loaded.job;
    const auto current = status(loaded);
    if (!current) {
        return std::unexpected(current.error());
    }
    const Status& now = *current;
    // Domains named "gui/..." hold agents, and all other domains hold daemons.
    const bool isAgent = m_name.startsWith(QStringLiteral("gui/"));
    QString out = m_name + u'/' + job.label + QStringLiteral(" = {\n");
    // The active count is 1 while a pid is recorded and 0 otherwise.
    out += QStringLiteral("\tactive count = ") + QString::number(now.pid ? 1 : 0) + u'\n';
    out += QStringLiteral("\tpath = ") + loaded.path + u'\n';
    out += QStringLiteral("\ttype = ") +
           (isAgent ? QStringLiteral("LaunchAgent") : QStringLiteral("LaunchDaemon")) + u'\n';
    out += QStringLiteral("\tstate = ") +
           (now.pid ? QStringLiteral("running") : QStringLiteral("not running")) + u'\n';
    out += u'\n';
    out += QStringLiteral("\tprogram = ") + job.program + u'\n';
    out += QStringLiteral("\targuments = {\n");
    for (const QString& argument : job.arguments) {
        out += QStringLiteral("\t\t") + argument + u'\n';
    }
    out += QStringLiteral("\t}\n\n");
    out += QStringLiteral("\tdefault environment = {\n"
                          "\t\tPATH => /usr/bin:/bin:/usr/sbin:/sbin\n"
                          "\t}\n\n");
    out += QStringLiteral("\tenvironment = {\n");
    for (const auto& [variable, value] : job.environmentVariables) {
        out += QStringLiteral("\t\t") + variable + QStringLiteral(" => ") + value + u'\n';
    }
    // XPC_SERVICE_NAME is listed after the job's own variables, matching the order in
    // LaunchdJob::environment().
    out += QStringLiteral("\t\tXPC_SERVICE_NAME => ") + job.label + u'\n';
    out += QStringLiteral("\t}\n\n");
    out += QStringLiteral("\tdomain = ") + m_name + QStringLiteral(" [100005]\n");
    if (now.pid) {
        out += QStringLiteral("\tpid = ") + QString::number(*now.pid) + u'\n';
    }
    out += QStringLiteral("\tminimum runtime = 10\n\texit timeout = 5\n");
    out += QStringLiteral("\truns = ") + QString::number(now.runs) + u'\n';
    // An exit of -9 prints "(signal 9)", 0 prints "0", and no recorded exit prints "(never
    // exited)".
    out +=
        QStringLiteral("\tlast exit code = ") +
        (!now.lastExit       ? QStringLiteral("(never exited)")
         : *now.lastExit < 0 ? QStringLiteral("(signal ") + QString::number(-*now.lastExit) + u')'
                             : QString::number(*now.lastExit)) +
        u'\n';
    if (job.startInterval) {
        out += QStringLiteral("\n\trun interval = ") + QString::number(*job.startInterval) +
               QStringLiteral(" seconds\n");
    }
    QStringList properties;
    if (job.runAtLoad) {
        properties << QStringLiteral("runatload");
    }
    // "inferred program" is always listed; "runatload" comes before it only when the job sets
    // RunAtLoad.
    properties << QStringLiteral("inferred program");
    out += QStringLiteral("\n\tproperties = ") + properties.join(QStringLiteral(" | ")) + u'\n';
    out += QStringLiteral("}\n");
    return out;
}

} // namespace wyndlark::platform
