#pragma once

#include "platform/DisplayState.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The simulated machine's displays, its system version and its private display libraries, as a
// person or a test changes them.
class DisplayPanel {
public:
    DisplayPanel() = delete;

    // The brightness of the built-in displays (of the main display when none is built in).
    [[nodiscard]] static std::expected<void, QString> setBrightness(const QString& root,
                                                                    float level);
    [[nodiscard]] static std::expected<void, QString> setAsleep(const QString& root, bool asleep);
    [[nodiscard]] static std::expected<void, QString> setSystemMajorVersion(const QString& root,
                                                                            int major);
    // Installs the library at `systemPath` lacking `missingSymbols`, or removes it when absent.
    [[nodiscard]] static std::expected<void, QString>
    setLibrary(const QString& root, const QString& systemPath,
               const std::optional<QStringList>& missingSymbols);
    // The private display and keyboard libraries, complete: part of setting a machine up.
    [[nodiscard]] static std::expected<void, QString> installLibraries(const QString& root);

    // One "display <id> ..." line per display, then "system version <n>". Fails when the state
    // cannot be read.
    [[nodiscard]] static std::expected<QStringList, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
