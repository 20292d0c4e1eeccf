#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The status codes of the keychain stand-in, with the system's values.
namespace wyndlark::platform::security {

using Status = std::int32_t;

inline constexpr Status kSuccess = 0;
inline constexpr Status kUnimplemented = -4;
inline constexpr Status kParam = -50;
inline constexpr Status kUserCanceled = -128;
inline constexpr Status kInvalidOwnerEdit = -25244;
inline constexpr Status kNotAvailable = -25291;
inline constexpr Status kAuthFailed = -25293;
inline constexpr Status kNoSuchKeychain = -25294;
inline constexpr Status kDuplicateItem = -25299;
inline constexpr Status kItemNotFound = -25300;
inline constexpr Status kInteractionNotAllowed = -25308;

// The system's sentence for a status; absent for one it has none for.
[[nodiscard]] std::optional<QString> errorMessage(Status status);

} // namespace wyndlark::platform::security
