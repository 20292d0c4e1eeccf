#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace wyndlark::platform {

// The dynamic loader, on the simulated machine's libraries. A library "installed" at a system path
// is a marker file there (under the platform root), holding JSON whose "missingSymbols" lists the
// symbols and classes that this build of it lacks; without the file the library cannot be
// loaded. What the libraries provide is ours: DisplayServices gives its brightness functions over
// the simulated displays, CoreBrightness the keyboard client class (see ObjcClass). Any thread.
class DynamicLibrary {
public:
    // The type every looked-up function is handed out as; the caller casts it to its own type,
    // as it would cast the loader's answer.
    using Symbol = void (*)();

    static constexpr const char* kDisplayServices =
        "/System/Library/PrivateFrameworks/DisplayServices.framework/DisplayServices";
    static constexpr const char* kCoreBrightness =
        "/System/Library/PrivateFrameworks/CoreBrightness.framework/CoreBrightness";

    // Loads the library at `systemPath` (lazy binding); absent when it is not installed or its
    // marker cannot be read. A loaded library stays loaded, as it is, for the life of the process.
    [[nodiscard]] static std::optional<DynamicLibrary> open(const QString& systemPath);

    // The function named `name`, or null when the library lacks it.
    [[nodiscard]] Symbol symbol(const QString& name) const;

    // Whether a loaded library of this machine provides the class `name`.
    [[nodiscard]] static bool providesLoadedClass(const QString& name);

    // The marker of a library that lacks `missingSymbols`.
    [[nodiscard]] static QByteArray marker(const QStringList& missingSymbols);

private:
    DynamicLibrary(QString systemPath, QStringList missing)
        : m_systemPath(std::move(systemPath))
        , m_missing(std::move(missing)) {}

    QString m_systemPath;
    QStringList m_missing;
};

} // namespace wyndlark::platform
