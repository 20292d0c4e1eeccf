#pragma once

#include "app/keychain/KeychainError.h"
#include "platform/keychain/KeychainTypes.h"
#include "runtime/Log.h"

#include <expected>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace wyndlark {

// The deprecated file-keychain functions, bound by name each time they are used: a system that
// lacks one fails the operation with -4 instead of failing to start.
class LegacyKeychain {
public:
    using Status = std::int32_t;

    // The process-wide switch that lets keychain calls show prompts.
    struct PromptSwitch {
        // The status and whether prompts are allowed now.
        std::function<std::pair<Status, bool>()> read;
        std::function<Status(bool)> write;

        [[nodiscard]] static std::expected<PromptSwitch, KeychainError> system();
    };

    LegacyKeychain() = delete;

    // Runs `body` with prompts set to `allowed` and puts the previous setting back afterwards,
    // whatever the body gave. A switch that cannot be read or set fails before the body runs; one
    // that cannot be put back is logged only.
    template <typename F>
    [[nodiscard]] static auto withPrompts(bool allowed, const std::optional<PromptSwitch>& given,
                                          F body)
        -> std::expected<std::invoke_result_t<F>, KeychainError> {
        PromptSwitch prompts;
        if (given) {
            prompts = *given;
        } else {
            auto found = PromptSwitch::system();
            if (!found) {
                return std::unexpected(found.error());
            }
            prompts = std::move(*found);
        }
        const auto [readStatus, previous] = prompts.read();
        if (readStatus != 0) {
            return std::unexpected(KeychainError{readStatus});
        }
        if (const Status status = prompts.write(allowed); status != 0) {
            return std::unexpected(KeychainError{status});
        }
        auto result = body();
        if (const Status status = prompts.write(previous); status != 0) {
            Log::error(QStringLiteral("keychain prompt switch not put back: OSStatus ") +
                       QString::number(status));
        }
        return result;
    }

    // The keychain that holds an item.
    [[nodiscard]] static std::expected<platform::security::KeychainRef, KeychainError>
    keychain(const platform::security::KeychainItemRef& item);
    // Whether a keychain (absent: the default one) is locked.
    [[nodiscard]] static std::expected<bool, KeychainError>
    isLocked(const std::optional<platform::security::KeychainRef>& keychain);
    // The running application, as an access list names it.
    [[nodiscard]] static std::expected<platform::security::TrustedApplication, KeychainError>
    thisApplication();
    [[nodiscard]] static std::expected<platform::security::KeychainAccess, KeychainError>
    access(const QString& descriptor,
           const std::vector<platform::security::TrustedApplication>& trusting);
    // Asks the user for the keychain's password; -4 when the system lacks the function.
    [[nodiscard]] static Status
    unlock(const std::optional<platform::security::KeychainRef>& keychain);
};

} // namespace wyndlark
