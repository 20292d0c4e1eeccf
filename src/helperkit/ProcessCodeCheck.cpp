#include "helperkit/ProcessCodeCheck.h"

#include "platform/CodeSigningStatus.h"
#include "runtime/Spawn.h"

namespace wyndlark {

namespace {

// Looks at the files, and hashes them when their verdict is not known: twice at most, for files
// that changed while they were hashed.
constexpr int kLooks = 3;

std::optional<platform::FileIdentity> identityOf(const QString& path) {
    return platform::FileIdentity::of(path);
}

} // namespace

std::size_t ProcessCodeCheck::KeyHash::operator()(const Key& key) const noexcept {
    const platform::FileIdentity::Hash hash;
    std::size_t value = hash(key.running);
    for (const auto* part : {&key.bundleInfo, &key.bundleSeal, &key.loneSeal}) {
        value = value * 31 + (*part ? hash(**part) : 0);
    }
    return value;
}

ProcessCodeCheck::ProcessCodeCheck(QString requirement, std::size_t capacity)
    : m_requirement(std::move(requirement))
    , m_verdicts(capacity) {}

std::expected<ProcessCodeCheck::Key, CodeRequirement::CheckError>
ProcessCodeCheck::keyOf(pid_t pid) const {
    const auto executable = CodeRequirement::processExecutable(pid);
    if (!executable) {
        return std::unexpected(executable.error());
    }
    // Every file that decides whether the executable stands for a bundle or for itself, and
    // which seal covers it (see platform::StaticCode).
    const QString& path = executable->path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash);
    Key key{executable->identity, std::nullopt, std::nullopt,
            identityOf(folder + QStringLiteral("/_CodeSignature/") + path.mid(slash + 1) +
                       QStringLiteral(".json"))};
    constexpr QLatin1StringView macos("/Contents/MacOS");
    if (folder.endsWith(macos)) {
        const QString contents = folder.chopped(macos.size()) + QStringLiteral("/Contents");
        key.bundleInfo = identityOf(contents + QStringLiteral("/Info.plist"));
        key.bundleSeal =
            identityOf(contents + QStringLiteral("/_CodeSignature/CodeSignature.json"));
    }
    return key;
}

QCoro::Task<ProcessCodeCheck::Verdict>
ProcessCodeCheck::verify(std::shared_ptr<ProcessCodeCheck> check, pid_t pid) {
    for (int look = 0; look < kLooks; ++look) {
        const auto key = check->keyOf(pid);
        if (!key) {
            co_return Verdict{std::unexpected(key.error())};
        }
        if (const auto codeRoot = check->m_verdicts.find(*key)) {
            co_return Verdict{
                CodeRequirement::verifyProcessRuntime(pid, *codeRoot, check->m_requirement)};
        }
        if (look == kLooks - 1) {
            break;
        }
        runtime::Completion<CodeVerdict> done;
        bool own = false;
        if (const auto hashing = check->m_hashing.find(*key); hashing != check->m_hashing.end()) {
            done = hashing->second;
        } else {
            own = true;
            check->m_hashing.emplace(*key, done);
            auto started = hash(check, *key, pid, done);
        }
        auto hashed = done.wait();
        const CodeVerdict verdict = co_await hashed;
        // A failure is this process's only if it was hashed for it, and only while its files are
        // the ones hashed; otherwise (and after a pass) the files are looked at again.
        if (!verdict && own) {
            const auto again = check->keyOf(pid);
            if (!again) {
                co_return Verdict{std::unexpected(again.error())};
            }
            if (*again == *key) {
                co_return Verdict{std::unexpected(verdict.error())};
            }
        }
    }
    co_return Verdict{std::unexpected(CodeRequirement::CheckError{
        CodeRequirement::ReadError{QStringLiteral("process ") + QString::number(pid),
                                   QStringLiteral("the code changed while it was checked"),
                                   platform::CodeSigningStatus::signatureFailed}})};
}

QCoro::Task<void> ProcessCodeCheck::hash(std::shared_ptr<ProcessCodeCheck> check, Key key,
                                         pid_t pid, runtime::Completion<CodeVerdict> done) {
    auto work = runtime::offMainThread([pid, requirement = check->m_requirement] {
        return CodeRequirement::verifyProcessCode(pid, requirement);
    });
    const CodeVerdict verdict = co_await work;
    check->m_hashing.erase(key);
    // Kept only for the files it was reached for, and only when they passed: a failure may come
    // from a passing shortage (no descriptor left to read a file with), and a caller that fails
    // costs little to check again, since the digests of its files are kept.
    if (const auto now = check->keyOf(pid); verdict && now && *now == key) {
        check->m_verdicts.insert(key, *verdict);
    }
    done.set(verdict);
}

} // namespace wyndlark
