/*
 * Loads simulated libraries by marker file and hands out what they provide. open maps a system
 * path through platform::path, reads the JSON marker once, and keeps its missing list per file in
 * the process-wide loaded() map under g_loadedMutex. symbol answers from the static provided()
 * table, keyed by system path, after the missing list. The DisplayServices functions act on
 * DisplayState the way Displays does, while providesLoadedClass joins the class table with the
 * loaded libraries.
 */
#include "platform/DynamicLibrary.h"

#include "platform/DisplayState.h"
#include "platform/PlatformRoot.h"
#include "platform/StateFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

namespace wyndlark::platform {

namespace {

// The graphics framework's general failure: the displays' state could not be read.
constexpr std::int32_t kFailure = 1000;
// The graphics framework's "illegal argument": no display with that id.
constexpr std::int32_t kIllegalArgument = 1001;

// Checks run in order: an unreadable state gives kFailure, then a preset fault gives its status,
// then an unknown display or a null out-pointer gives kIllegalArgument.
std::int32_t getBrightness(std::uint32_t display, float* brightness) {
    const auto read = DisplayState::read();
    if (!read) {
        return kFailure;
    }
    const DisplayState& state = *read;
    if (state.faults.getBrightnessStatus != 0) {
        return state.faults.getBrightnessStatus;
    }
    const DisplayRecord* record = state.display(display);
    if (!record || !brightness) {
        return kIllegalArgument;
    }
    *brightness = record->brightness;
    return 0;
}

std::int32_t setBrightness(std::uint32_t display, float brightness) {
    std::int32_t status = 0;
    // Brightness is clamped into [0, 1]: 1.4 is stored as 1.0 and -0.2 as 0.0. A display that
    // cannot change brightness is refused like an unknown one.
    const auto stored = DisplayState::update({}, [&](DisplayState& state) {
        if ((status = state.faults.setBrightnessStatus) != 0) {
            return;
        }
        DisplayRecord* record = state.display(display);
        if (!record || !record->canChangeBrightness) {
            status = kIllegalArgument;
            return;
        }
        record->brightness = std::clamp(brightness, 0.0f, 1.0f);
    });
    // A state that cannot be stored gives kFailure whatever status the lambda set.
    return stored ? status : kFailure;
}

bool canChangeBrightness(std::uint32_t display) {
    const auto state = DisplayState::read();
    const DisplayRecord* record = state ? state->display(display) : nullptr;
    return record && record->canChangeBrightness;
}

struct Provided {
    std::map<QString, DynamicLibrary::Symbol> functions;
    QStringList classes;
};

const std::map<QString, Provided>& provided() {
    // Built once, on first use; each function is cast to the common Symbol type, so a caller must
    // cast back to the exact signature before calling.
    static const std::map<QString, Provided> libraries = {
        {QString::fromLatin1(DynamicLibrary::kDisplayServices),
         Provided{{{QStringLiteral("DisplayServicesGetBrightness"),
                    reinterpret_cast<DynamicLibrary::Symbol>(&getBrightness)},
                   {QStringLiteral("DisplayServicesSetBrightness"),
                    reinterpret_cast<DynamicLibrary::Symbol>(&setBrightness)},
                   {QStringLiteral("DisplayServicesCanChangeBrightness"),
                    reinterpret_cast<DynamicLibrary::Symbol>(&canChangeBrightness)}},
                  {}}},
        {QString::fromLatin1(DynamicLibrary::kCoreBrightness),
         Provided{{}, {QStringLiteral("KeyboardBrightnessClient")}}},
    };
    return libraries;
}

// The libraries loaded in this process, by their path in the machine, with what they lack.
std::mutex g_loadedMutex;
// Held in a function-local static and touched only while g_loadedMutex is locked.
std::map<QString, QStringList>& loaded() {
    static std::map<QString, QStringList> libraries;
    return libraries;
}

} // namespace

std::optional<DynamicLibrary> DynamicLibrary::open(const QString& systemPath) {
    // The loaded map is keyed by the resolved file, but symbol looks up provided() by `systemPath`
    // as given, so a path spelled unlike the constants loads yet provides nothing.
    const QString file = platform::path(systemPath);
    const std::lock_guard lock(g_loadedMutex);
    // A library already loaded keeps the missing list from its first read; later edits to its
    // marker are not seen.
    if (const auto found = loaded().find(file); found != loaded().end()) {
        return DynamicLibrary(systemPath, found->second);
    }
    // A marker that cannot be read is a library that cannot be loaded.
    const auto marker = StateFile::readObject(file);
    // A missing or unreadable marker caches nothing, so a later open tries the file again.
    if (!marker || !*marker) {
        return std::nullopt;
    }
    QStringList missing;
    // A marker without "missingSymbols" lacks nothing; a non-string entry becomes an empty string.
    for (const QJsonValue name : (*marker)->value(QStringLiteral("missingSymbols")).toArray()) {
        missing << name.toString();
    }
    loaded()[file] = missing;
    return DynamicLibrary(systemPath, missing);
}

DynamicLibrary::Symbol DynamicLibrary::symbol(const QString& name) const {
    // The missing list wins over the table, so a function the marker names is null even though the
    // library provides it.
    if (m_missing.contains(name)) {
        return nullptr;
    }
    const auto library = provided().find(m_systemPath);
    if (library == provided().end()) {
        return nullptr;
    }
    const auto function = library->second.functions.find(name);
    return function == library->second.functions.end() ? nullptr : function->second;
}

bool DynamicLibrary::providesLoadedClass(const QString& name) {
    const std::lock_guard lock(g_loadedMutex);
    // A class counts only when a library providing it is loaded and its marker does not list it: a
    // CoreBrightness marker listing "KeyboardBrightnessClient" gives false.
    for (const auto& [systemPath, library] : provided()) {
        if (!library.classes.contains(name)) {
            continue;
        }
        const auto found = loaded().find(platform::path(systemPath));
        if (found != loaded().end() && !found->second.contains(name)) {
            return true;
        }
    }
    return false;
}

QByteArray DynamicLibrary::marker(const QStringList& missingSymbols) {
    // Writes the single key that open reads back.
    return QJsonDocument(QJsonObject{{QStringLiteral("missingSymbols"),
                                      QJsonArray::fromStringList(missingSymbols)}})
        .toJson();
}

} // namespace wyndlark::platform
