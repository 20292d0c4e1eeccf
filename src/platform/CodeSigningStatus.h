#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace wyndlark::platform {

// Status numbers of the simulated code-signing framework. They keep the values the system's
// framework uses for the same conditions, so texts that quote a number read as they would there.
struct CodeSigningStatus {
    static constexpr std::int32_t ok = 0;
    static constexpr std::int32_t invalidSymlink = -67003;
    static constexpr std::int32_t badMainExecutable = -67010;
    static constexpr std::int32_t codeNotFound = -67068;
    static constexpr std::int32_t noSuchCode = -67065;
    static constexpr std::int32_t notSigned = -67062;
    static constexpr std::int32_t signatureFailed = -67061;
    static constexpr std::int32_t badResource = -67054;
    static constexpr std::int32_t requirementInvalid = -67052;
    static constexpr std::int32_t requirementFailed = -67050;
    static constexpr std::int32_t badObjectFormat = -67049;

    // The framework's own text for a status, absent for a number it has no text for.
    [[nodiscard]] static std::optional<QString> message(std::int32_t status);
};

} // namespace wyndlark::platform
