/*
 * Runs code-signing checks through the platform wrappers and turns each failure into a ReadError,
 * when the code could not be read, or a VerifyError, when it was read but does not satisfy the
 * requirement. verifyCode is the shared core: it opens the static code, parses the requirement,
 * checks validity (optionally against the file being run) and, on failure, builds a reason from
 * the lists of changed files. verifyProcess is split into verifyProcessCode, which depends on
 * files alone, and verifyProcessRuntime, which is handed the code root the first step returns.
 * running checks this process's code against the file it runs before reading its designated
 * requirement.
 */
#include "helperkit/CodeRequirement.h"

#include "platform/CodeSigningStatus.h"
#include "platform/HardenedRuntime.h"
#include "platform/RequirementExpression.h"
#include "platform/StaticCode.h"

#include <QStringList>
#include <QUrl>
#include <unistd.h>

namespace wyndlark {

using platform::CodeSigningStatus;

namespace {

// Used as the step text both when an executable is not on disk and when this process's own
// validity check fails, so both cases read alike in descriptions.
const QString kNotRunningFromDisk =
    QStringLiteral("SecCodeCheckValidity, the code on disk is not the code that is running");

QString fileList(const QStringList& paths) {
    QStringList urls;
    for (const auto& path : paths) {
        urls << QUrl::fromLocalFile(path).toString();
    }
    return urls.join(QStringLiteral(", "));
}

// For example, pid 42 gives "/proc/42/exe".
QString runningFileOf(pid_t pid) {
    return QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/exe");
}

// `runningFile`, when given, must be the file the code's main executable was sealed with. Gives
// the code's root.
std::expected<QString, CodeRequirement::CheckError>
verifyCode(const QString& path, const QString& requirement, const QString& runningFile) {
    using CheckError = CodeRequirement::CheckError;
    const auto code = platform::StaticCode::create(path);
    // A code object that cannot be created is a ReadError. A requirement that does not parse is
    // reported below as a VerifyError with the requirementInvalid text, so it counts as
    // unsatisfied rather than unreadable.
    if (!code) {
        return std::unexpected(CheckError{CodeRequirement::ReadError{
            path, QStringLiteral("SecStaticCodeCreateWithPath"), code.error()}});
    }
    const auto compiled = platform::RequirementExpression::parse(requirement);
    if (!compiled) {
        return std::unexpected(CheckError{CodeRequirement::VerifyError{
            path, requirement,
            QStringLiteral("the requirement does not parse (") +
                CodeRequirement::statusMessage(CodeSigningStatus::requirementInvalid) + u')'}});
    }
    // verify passes an empty runningFile. On success the code's root comes back, which
    // verifyProcessCode hands on to verifyProcessRuntime.
    const auto validity = code->checkValidity(&*compiled, runningFile);
    if (validity.status == CodeSigningStatus::ok) {
        return code->path();
    }
    QString reason = CodeRequirement::statusMessage(validity.status);
    const std::pair<const char*, const QStringList*> details[] = {
        {"altered", &validity.altered}, {"missing", &validity.missing}, {"added", &validity.added}};
    for (const auto& [word, files] : details) {
        if (!files->isEmpty()) {
            reason += QStringLiteral(" (") + QLatin1String(word) + QStringLiteral(": ") +
                      fileList(*files) + u')';
        }
    }
    if (!validity.invalid.isEmpty()) {
        reason += QStringLiteral(" (") + validity.invalid.join(QStringLiteral("; ")) + u')';
    }
    return std::unexpected(CheckError{CodeRequirement::VerifyError{path, requirement, reason}});
}

} // namespace

// For example, "could not read the code requirement of /x (SecCodeCopySelf): <status text>".
QString CodeRequirement::ReadError::description() const {
    return QStringLiteral("could not read the code requirement of ") + path + QStringLiteral(" (") +
           step + QStringLiteral("): ") + statusMessage(status);
}

QString CodeRequirement::VerifyError::description() const {
    return path + QStringLiteral(" does not satisfy the code requirement ") + requirement +
           QStringLiteral(": ") + reason;
}

// A status the framework has no text for, such as -123, reads "OSStatus -123".
QString CodeRequirement::statusMessage(std::int32_t status) {
    return CodeSigningStatus::message(status).value_or(QStringLiteral("OSStatus ") +
                                                       QString::number(status));
}

// The steps run in order: find the executable, open its static code, refuse it if it is not on
// disk, check the signature against the file being run, and only then read the designated
// requirement. Errors before the code is opened name "this process"; later errors name the code's
// path.
std::expected<CodeRequirement::RunningCode, CodeRequirement::ReadError> CodeRequirement::running() {
    const QString self = QStringLiteral("this process");
    const auto executable = platform::ProcessExecutable::of(::getpid());
    if (!executable) {
        return std::unexpected(
            ReadError{self, QStringLiteral("SecCodeCopySelf"), executable.error()});
    }
    const auto code = platform::StaticCode::create(executable->path);
    if (!code) {
        return std::unexpected(
            ReadError{self, QStringLiteral("SecCodeCopyStaticCode"), code.error()});
    }
    const QString path = code->path();
    if (!executable->onDisk) {
        return std::unexpected(
            ReadError{path, kNotRunningFromDisk, CodeSigningStatus::signatureFailed});
    }
    // No requirement is given here, so only the signature is checked against the running file, and
    // not any identity.
    const auto validity = code->checkValidity(nullptr, runningFileOf(::getpid()));
    if (validity.status != CodeSigningStatus::ok) {
        return std::unexpected(ReadError{path, kNotRunningFromDisk, validity.status});
    }
    auto requirement = designated(path);
    if (!requirement) {
        return std::unexpected(requirement.error());
    }
    return RunningCode{path, *requirement};
}

std::expected<QString, CodeRequirement::ReadError>
CodeRequirement::designated(const QString& path) {
    const auto code = platform::StaticCode::create(path);
    if (!code) {
        return std::unexpected(
            ReadError{path, QStringLiteral("SecStaticCodeCreateWithPath"), code.error()});
    }
    // The designated requirement comes back as text, ready to pass to verify or verifyProcess.
    auto requirement = code->designatedRequirement();
    if (!requirement) {
        return std::unexpected(ReadError{path, QStringLiteral("SecCodeCopyDesignatedRequirement"),
                                         requirement.error()});
    }
    return *requirement;
}

std::expected<void, CodeRequirement::CheckError>
CodeRequirement::verify(const QString& path, const QString& requirement) {
    // verify keeps only success or failure and drops the code root.
    const auto verified = verifyCode(path, requirement, {});
    if (!verified) {
        return std::unexpected(verified.error());
    }
    return {};
}

std::expected<void, CodeRequirement::CheckError>
CodeRequirement::verifyProcess(pid_t pid, const QString& requirement) {
    // The runtime check needs the root that the file checks produce, so it can only run after they
    // pass.
    const auto codeRoot = verifyProcessCode(pid, requirement);
    if (!codeRoot) {
        return std::unexpected(codeRoot.error());
    }
    return verifyProcessRuntime(pid, *codeRoot, requirement);
}

std::expected<void, CodeRequirement::CheckError>
CodeRequirement::verifyProcessRuntime(pid_t pid, const QString& codeRoot,
                                      const QString& requirement) {
    // A hardened-runtime failure is reported as a VerifyError against the code root, with the
    // runtime's own description as the reason.
    const auto runtime = platform::HardenedRuntime::check(pid, codeRoot);
    if (!runtime) {
        return std::unexpected(
            CheckError{VerifyError{codeRoot, requirement, runtime.error().description()}});
    }
    return {};
}

std::expected<platform::ProcessExecutable, CodeRequirement::CheckError>
CodeRequirement::processExecutable(pid_t pid) {
    const auto executable = platform::ProcessExecutable::of(pid);
    // A pid that cannot be resolved is named "process <pid>", since there is no path yet. An
    // executable that is no longer on disk fails with signatureFailed.
    if (!executable) {
        return std::unexpected(CheckError{
            ReadError{QStringLiteral("process ") + QString::number(pid),
                      QStringLiteral("SecCodeCopyGuestWithAttributes"), executable.error()}});
    }
    if (!executable->onDisk) {
        return std::unexpected(CheckError{
            ReadError{executable->path, kNotRunningFromDisk, CodeSigningStatus::signatureFailed}});
    }
    return *executable;
}

std::expected<QString, CodeRequirement::CheckError>
CodeRequirement::verifyProcessCode(pid_t pid, const QString& requirement) {
    // Not-on-disk and unreadable processes are rejected here, before any digest is taken.
    const auto executable = processExecutable(pid);
    if (!executable) {
        return std::unexpected(executable.error());
    }
    // The digest is taken of the very file the process runs, opened through /proc: code swapped
    // in at the path while the check runs does not pass for the caller.
    return verifyCode(executable->path, requirement, runningFileOf(pid));
}

} // namespace wyndlark
