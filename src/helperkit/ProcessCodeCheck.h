#pragma once

#include "helperkit/CodeRequirement.h"
#include "platform/FileIdentity.h"
#include "runtime/Completion.h"
#include "runtime/LruCache.h"

#include <QCoroTask>
#include <QString>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unordered_map>

namespace wyndlark {

// Checks running processes against one code requirement, as the helper daemon checks every
// caller (CodeRequirement::verifyProcess). Whether the code satisfies the requirement depends on
// files alone, so a passing verdict is kept per identity of the files that decide it (the file the
// process runs, its bundle's Info.plist and its seal): each build is verified once, however many
// processes run it, and a file that changes is looked at afresh; the bundle's other files are not
// looked at again while those stay the same. What belongs to the process alone (its tracer,
// loader environment and mapped code) is checked every time. Hashing runs on a worker thread, once
// for any number of callers waiting on the same files. Holds at most `capacity` verdicts. Main
// thread.
class ProcessCodeCheck {
public:
    // Wrapped in a struct of ours because a QCoro task of a bare std::expected does not compile in
    // debug builds.
    struct Verdict {
        std::expected<void, CodeRequirement::CheckError> result;
    };

    explicit ProcessCodeCheck(QString requirement, std::size_t capacity = 64);

    // Takes the check by shared pointer, so that it outlives a wait for its worker.
    [[nodiscard]] static QCoro::Task<Verdict> verify(std::shared_ptr<ProcessCodeCheck> check,
                                                     pid_t pid);

private:
    struct Key {
        platform::FileIdentity running;
        std::optional<platform::FileIdentity> bundleInfo;
        std::optional<platform::FileIdentity> bundleSeal;
        std::optional<platform::FileIdentity> loneSeal;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    // The code's root when the code satisfies the requirement.
    using CodeVerdict = std::expected<QString, CodeRequirement::CheckError>;

    [[nodiscard]] std::expected<Key, CodeRequirement::CheckError> keyOf(pid_t pid) const;
    static QCoro::Task<void> hash(std::shared_ptr<ProcessCodeCheck> check, Key key, pid_t pid,
                                  runtime::Completion<CodeVerdict> done);

    QString m_requirement;
    // The code's root, for files that satisfy the requirement.
    runtime::LruCache<Key, QString, KeyHash> m_verdicts;
    std::unordered_map<Key, runtime::Completion<CodeVerdict>, KeyHash> m_hashing;
};

} // namespace wyndlark
