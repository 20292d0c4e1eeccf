#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace wyndlark {

// What the display and keyboard controls check before they use a private interface, and the
// rules they share. Private interfaces change without notice, so each is used only where it was
// measured: DisplayServices on the macOS major versions it was measured on, the keyboard client
// class only while its methods have the type encodings measured on macOS 26.
class DisplayPower {
public:
    DisplayPower() = delete;

    [[nodiscard]] static const std::set<int>& measuredDisplayServicesMajors();
    // Selector to measured type encoding, frame offsets removed.
    [[nodiscard]] static const std::map<QString, QString>& measuredKeyboardClientEncodings();
    // The selectors the keyboard control cannot do without.
    [[nodiscard]] static bool isRequiredKeyboardSelector(const QString& selector);

    // Why the display is left alone on this system version; absent when it was measured.
    [[nodiscard]] static std::optional<QString> displayServicesRefusal(int osMajorVersion);
    // An encoding with every digit removed: "B24@0:8Q16" gives "B@:Q".
    [[nodiscard]] static QString typeEncodingWithoutOffsets(const QString& encoding);
    // Why the keyboard client class is left alone, given the raw encoding of each of its instance
    // methods (absent: it has no such method); absent when it matches what was measured.
    [[nodiscard]] static std::optional<QString>
    keyboardClientRefusal(const std::function<std::optional<QString>(const QString&)>& encodingFor);
    // The ids for which `isBuiltIn` holds, in the order given.
    [[nodiscard]] static std::vector<std::uint64_t>
    builtInKeyboards(const std::vector<std::uint64_t>& ids,
                     const std::function<bool(std::uint64_t)>& isBuiltIn);

    // A level for the hardware: at or below 0 is 0, above 1 is 1, and a value that is not a
    // number is 0.
    [[nodiscard]] static float clampedLevel(float level);
};

} // namespace wyndlark
