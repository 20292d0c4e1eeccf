#pragma once

#include <QString>
#include <expected>

// How wyndlark-sim's commands end when they cannot do what they were asked.
namespace wyndlark::platform::sim {

// Prints "wyndlark-sim: " and `message` on standard error; gives exit status 1.
[[nodiscard]] int fail(const QString& message);
// 0 for a success, else fail() with the error.
[[nodiscard]] int outcome(const std::expected<void, QString>& result);
// Prints the usage text on standard error; gives exit status 64.
[[nodiscard]] int usage();

} // namespace wyndlark::platform::sim
