/*
 * Turns a launchd property-list dictionary into a LaunchdJob and prepares it to run on the
 * simulated machine. fromPlist() checks each known key's type through optionalKey and derives the
 * program and arguments. resolvedProgram() and resolvedArguments() rewrite absolute paths to files
 * installed under the machine root. environment() builds the child's environment from the user's
 * passwd entry, the caller's own environment and the job's variables.
 */
#include "platform/machine/LaunchdJob.h"

#include <QDir>
#include <QFileInfo>
#include <pwd.h>
#include <sys/types.h>

namespace wyndlark::platform {

namespace {

// A path runs over these characters; any other character ends it.
bool isPathCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'/' || c == u'.' || c == u'_' || c == u'-' || c == u'+';
}

// A missing key gives an empty optional, and a key of another type gives an error that names the
// key. Otherwise the value is copied out.
template <typename T>
std::expected<std::optional<T>, QString> optionalKey(const PropertyListValue::Dictionary& plist,
                                                     const QString& key) {
    const auto found = plist.find(key);
    if (found == plist.end()) {
        return std::optional<T>{};
    }
    const T* value = found->second.as<T>();
    if (!value) {
        return std::unexpected(QStringLiteral("\"") + key +
                               QStringLiteral("\" has the wrong type"));
    }
    return std::optional<T>(*value);
}

} // namespace

std::expected<LaunchdJob, QString> LaunchdJob::fromPlist(const PropertyListValue::Dictionary& plist,
                                                         const QString& bundle) {
    LaunchdJob job;
    const auto label = optionalKey<QString>(plist, QStringLiteral("Label"));
    if (!label) {
        return std::unexpected(label.error());
    }
    // A missing label and an empty label are refused alike.
    if (!*label || (*label)->isEmpty()) {
        return std::unexpected(QStringLiteral("no \"Label\""));
    }
    job.label = **label;

    if (const auto found = plist.find(QStringLiteral("ProgramArguments")); found != plist.end()) {
        const auto arguments = found->second.stringList();
        if (!arguments) {
            return std::unexpected(QStringLiteral("\"ProgramArguments\" is not a list of strings"));
        }
        job.arguments = *arguments;
    }
    const auto program = optionalKey<QString>(plist, QStringLiteral("Program"));
    const auto bundleProgram = optionalKey<QString>(plist, QStringLiteral("BundleProgram"));
    // Both keys are type-checked before either is used. When both are wrong, the "Program" error
    // is reported.
    if (!program || !bundleProgram) {
        return std::unexpected(!program ? program.error() : bundleProgram.error());
    }
    // "Program" wins over "BundleProgram", which wins over the first argument. For example, bundle
    // "/A.app" with "Contents/MacOS/x" gives "/A.app/Contents/MacOS/x". A "BundleProgram" with no
    // bundle falls through to the first argument.
    if (*program) {
        job.program = **program;
    } else if (*bundleProgram && !bundle.isEmpty()) {
        job.program = QDir::cleanPath(bundle + u'/' + **bundleProgram);
    } else if (!job.arguments.isEmpty()) {
        job.program = job.arguments.front();
    }
    if (job.program.isEmpty()) {
        return std::unexpected(QStringLiteral("no program to run"));
    }
    // With no arguments, the program itself becomes the only argument.
    if (job.arguments.isEmpty()) {
        job.arguments = {job.program};
    }

    const auto runAtLoad = optionalKey<bool>(plist, QStringLiteral("RunAtLoad"));
    if (!runAtLoad) {
        return std::unexpected(runAtLoad.error());
    }
    const auto interval = optionalKey<qint64>(plist, QStringLiteral("StartInterval"));
    if (!interval) {
        return std::unexpected(interval.error());
    }
    const auto out = optionalKey<QString>(plist, QStringLiteral("StandardOutPath"));
    if (!out) {
        return std::unexpected(out.error());
    }
    const auto err = optionalKey<QString>(plist, QStringLiteral("StandardErrorPath"));
    if (!err) {
        return std::unexpected(err.error());
    }
    const auto variables =
        optionalKey<PropertyListValue::Dictionary>(plist, QStringLiteral("EnvironmentVariables"));
    if (!variables) {
        return std::unexpected(variables.error());
    }
    job.runAtLoad = runAtLoad->value_or(false);
    job.startInterval = *interval;
    // A StartInterval of 0 or below is refused, so a present interval is always positive.
    if (job.startInterval && *job.startInterval <= 0) {
        return std::unexpected(QStringLiteral("\"StartInterval\" is not positive"));
    }
    job.standardOutPath = out->value_or(QString());
    job.standardErrorPath = err->value_or(QString());
    if (*variables) {
        // Every value must be a string; a single other type refuses the whole job.
        for (const auto& [name, value] : **variables) {
            const QString* text = value.as<QString>();
            if (!text) {
                return std::unexpected(QStringLiteral("\"EnvironmentVariables\" holds a value "
                                                      "that is not a string"));
            }
            job.environmentVariables[name] = *text;
        }
    }
    return job;
}

QString LaunchdJob::resolvePaths(const QString& text, const RootLink& root) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        // In "x=/usr/bin/tool", the "/" follows "=" and starts a path. In "a/b", it follows "a"
        // and does not.
        const bool startsPath = text[i] == u'/' && (i == 0 || !isPathCharacter(text[i - 1]));
        if (!startsPath) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isPathCharacter(text[end])) {
            ++end;
        }
        const QString path = text.mid(i, end - i);
        // The path is kept unchanged unless a regular file exists at the same path under the link.
        // For example, "/usr/bin/codesign" becomes "<link>/usr/bin/codesign" only when that file
        // exists.
        const QString installed = root.path() + path;
        out += QFileInfo(installed).isFile() ? installed : path;
        i = end;
    }
    return out;
}

QString LaunchdJob::resolvedProgram(const RootLink& root) const {
    return resolvePaths(program, root);
}

QStringList LaunchdJob::resolvedArguments(const RootLink& root) const {
    QStringList resolved;
    for (const QString& argument : arguments) {
        resolved << resolvePaths(argument, root);
    }
    return resolved;
}

QProcessEnvironment LaunchdJob::environment(const QString& root, unsigned uid,
                                            const QProcessEnvironment& own,
                                            const QStringList& sessionVariables) const {
    QProcessEnvironment environment;
    QString name;
    QString home;
    QString shell = QStringLiteral("/bin/sh");
    // For an unknown uid, USER, LOGNAME and HOME stay empty and SHELL is /bin/sh. An empty passwd
    // shell also keeps /bin/sh.
    if (const passwd* user = ::getpwuid(static_cast<uid_t>(uid))) {
        name = QString::fromLocal8Bit(user->pw_name);
        home = QString::fromLocal8Bit(user->pw_dir);
        if (user->pw_shell && *user->pw_shell) {
            shell = QString::fromLocal8Bit(user->pw_shell);
        }
    }
    // The caller's HOME overrides the passwd home directory.
    if (own.contains(QStringLiteral("HOME"))) {
        home = own.value(QStringLiteral("HOME"));
    }
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("USER"), name);
    environment.insert(QStringLiteral("LOGNAME"), name);
    environment.insert(QStringLiteral("SHELL"), shell);
    QStringList path;
    // With root "/r", PATH becomes
    // "/r/usr/bin:/r/bin:/r/usr/sbin:/r/sbin:/usr/bin:/bin:/usr/sbin:/sbin".
    for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        path << root + QLatin1String(folder);
    }
    path << QStringLiteral("/usr/bin") << QStringLiteral("/bin") << QStringLiteral("/usr/sbin")
         << QStringLiteral("/sbin");
    environment.insert(QStringLiteral("PATH"), path.join(u':'));
    if (own.contains(QStringLiteral("TMPDIR"))) {
        environment.insert(QStringLiteral("TMPDIR"), own.value(QStringLiteral("TMPDIR")));
    }
    environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), root);
    environment.insert(QStringLiteral("XPC_SERVICE_NAME"), label);
    // A session variable is copied only when the caller's own environment has it.
    for (const QString& variable : sessionVariables) {
        if (own.contains(variable)) {
            environment.insert(variable, own.value(variable));
        }
    }
    // The job's variables go in last, so they override anything set above, PATH and HOME included.
    for (const auto& [variable, value] : environmentVariables) {
        environment.insert(variable, value);
    }
    return environment;
}

} // namespace wyndlark::platform
