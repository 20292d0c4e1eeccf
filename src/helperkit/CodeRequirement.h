#pragma once

#include "platform/ProcessExecutable.h"
#include "runtime/OneOf.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <sys/types.h>

namespace wyndlark {

// Code-signing checks: the designated requirement of the running code (and whether the code on
// disk is still the code that runs), of code at a path, and whether code satisfies a requirement.
// Synchronous and stateless; any thread.
struct CodeRequirement {
    struct RunningCode {
        // The bundle (or lone executable) the running code comes from.
        QString path;
        QString requirement;
    };

    struct ReadError {
        QString path;
        // Which step failed, or what was found.
        QString step;
        std::int32_t status = 0;
        [[nodiscard]] QString description() const;
    };

    struct VerifyError {
        QString path;
        QString requirement;
        QString reason;
        [[nodiscard]] QString description() const;
    };

    // A failed verification: the code could not be read, or it does not satisfy the requirement.
    struct CheckError : runtime::OneOf<ReadError, VerifyError> {
        using OneOf::OneOf;
    };

    // The framework's text for a status, or "OSStatus <n>" when it has none.
    [[nodiscard]] static QString statusMessage(std::int32_t status);

    [[nodiscard]] static std::expected<RunningCode, ReadError> running();
    [[nodiscard]] static std::expected<QString, ReadError> designated(const QString& path);
    [[nodiscard]] static std::expected<void, CheckError> verify(const QString& path,
                                                                const QString& requirement);
    // The code a process runs satisfies `requirement`, the file on disk is the one it runs, and
    // nothing the hardened runtime keeps out has got into the process (platform::HardenedRuntime).
    [[nodiscard]] static std::expected<void, CheckError> verifyProcess(pid_t pid,
                                                                       const QString& requirement);
    // The file a process runs, which must still be the file at its path.
    [[nodiscard]] static std::expected<platform::ProcessExecutable, CheckError>
    processExecutable(pid_t pid);
    // The first two of those, which depend on the files alone: the code's root (its bundle, or
    // its lone executable) when they hold.
    [[nodiscard]] static std::expected<QString, CheckError>
    verifyProcessCode(pid_t pid, const QString& requirement);
    // The last: what belongs to the running process alone, given the code's root.
    [[nodiscard]] static std::expected<void, CheckError>
    verifyProcessRuntime(pid_t pid, const QString& codeRoot, const QString& requirement);
};

} // namespace wyndlark
