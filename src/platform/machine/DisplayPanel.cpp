/*
 * Sets up the simulated display and system environment. Brightness and sleep go through
 * DisplayState::update, and the system major version is written as a SimState document. Dynamic
 * libraries are marker files under root, written or removed by setLibrary. The describe function
 * combines the display state and the stored version into text lines, failing if either read fails.
 */
#include "platform/machine/DisplayPanel.h"

#include "platform/DynamicLibrary.h"
#include "platform/SimState.h"
#include "platform/SystemVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace wyndlark::platform {

std::expected<void, QString> DisplayPanel::setBrightness(const QString& root, float level) {
    // Built-in displays are targeted when any exist; otherwise only the main display is. For
    // example, with only external displays and main display 2, only display 2 changes. The level
    // is clamped, so 1.4 becomes 1.0.
    return DisplayState::update(root, [level](DisplayState& state) {
        const bool anyBuiltIn = std::any_of(state.displays.begin(), state.displays.end(),
                                            [](const DisplayRecord& d) { return d.builtIn; });
        for (auto& display : state.displays) {
            if (anyBuiltIn ? display.builtIn : display.id == state.mainDisplay) {
                display.brightness = std::clamp(level, 0.0f, 1.0f);
            }
        }
    });
}

std::expected<void, QString> DisplayPanel::setAsleep(const QString& root, bool asleep) {
    // Sleep applies to every display alike.
    return DisplayState::update(root, [asleep](DisplayState& state) {
        for (auto& display : state.displays) {
            display.asleep = asleep;
        }
    });
}

std::expected<void, QString> DisplayPanel::setSystemMajorVersion(const QString& root, int major) {
    // Checked before anything is written, so 0 or a negative major version leaves the stored
    // version as it was.
    if (major <= 0) {
        return std::unexpected(QStringLiteral("a system version is a positive number"));
    }
    return SimState(QString::fromLatin1(SystemVersion::kConcern), root)
        .write(QString::fromLatin1(SystemVersion::kDocument),
               QJsonObject{{QStringLiteral("major"), major}});
}

std::expected<void, QString>
DisplayPanel::setLibrary(const QString& root, const QString& systemPath,
                         const std::optional<QStringList>& missingSymbols) {
    // The system path is joined to root directly, with no separator added.
    const QString file = root + systemPath;
    // No symbol list means the library is absent, so its marker is removed. A file that is already
    // missing counts as success.
    if (!missingSymbols) {
        if (QFile::exists(file) && !QFile::remove(file)) {
            return std::unexpected(QStringLiteral("could not remove ") + file);
        }
        return {};
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier marker intact. An empty list writes a marker that names no missing
    // symbols.
    QSaveFile marker(file);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !marker.open(QIODevice::WriteOnly) ||
        marker.write(DynamicLibrary::marker(*missingSymbols)) < 0 || !marker.commit()) {
        return std::unexpected(QStringLiteral("could not write ") + file);
    }
    return {};
}

std::expected<void, QString> DisplayPanel::installLibraries(const QString& root) {
    for (const char* library :
         {DynamicLibrary::kDisplayServices, DynamicLibrary::kCoreBrightness}) {
        const QString path = QString::fromLatin1(library);
        // Existing markers are kept, so symbols marked missing earlier are not reset. The loop
        // stops at the first library that cannot be written.
        if (QFile::exists(root + path)) {
            continue;
        }
        if (auto done = setLibrary(root, path, QStringList()); !done) {
            return done;
        }
    }
    return {};
}

std::expected<QStringList, QString> DisplayPanel::describe(const QString& root) {
    const auto state = DisplayState::read(root);
    if (!state) {
        return std::unexpected(state.error());
    }
    const auto version = SystemVersion::storedMajorVersion(root);
    if (!version) {
        return std::unexpected(version.error());
    }
    QStringList lines;
    for (const auto& display : state->displays) {
        lines << QStringLiteral("display %1%2 brightness %3 %4")
                     .arg(display.id)
                     .arg(display.builtIn ? QStringLiteral(" built-in") : QString())
                     .arg(static_cast<double>(display.brightness))
                     .arg(display.asleep ? QStringLiteral("asleep") : QStringLiteral("awake"));
    }
    // With no displays, a single "displays none" line is written instead; the version line always
    // comes last.
    if (lines.isEmpty()) {
        lines << QStringLiteral("displays none");
    }
    lines << QStringLiteral("system version %1").arg(*version);
    return lines;
}

} // namespace wyndlark::platform
