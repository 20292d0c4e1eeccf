/*
 * Converts the simulated display state between its JSON document and DisplayState, and loads or
 * edits it through SimState under the "display" concern of the platform root. read gives the fresh
 * state when no document is stored. update does the same for an empty document, applies the
 * caller's change and puts the result back into the document. fromJson is lenient: missing or
 * mistyped keys take the JSON getters' defaults rather than failing.
 */
#include "platform/DisplayState.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

#include <QJsonArray>
#include <algorithm>

namespace wyndlark::platform {

namespace {

SimState displayState(const QString& root) {
    // An empty root means the platform's own root, so callers may leave it out.
    return SimState(QString::fromLatin1(DisplayState::kConcern),
                    root.isEmpty() ? platform::root() : root);
}

} // namespace

DisplayState DisplayState::fresh() {
    DisplayState state;
    state.mainDisplay = 1;
    state.displays.push_back(DisplayRecord{1, true, true, 0.8f, false});
    return state;
}

DisplayState DisplayState::fromJson(const QJsonObject& document) {
    DisplayState state;
    // A missing "main" gives 0, not the struct's default of 1, and a negative value wraps around
    // in the cast.
    state.mainDisplay =
        static_cast<std::uint32_t>(document.value(QStringLiteral("main")).toInteger());
    for (const QJsonValue entry : document.value(QStringLiteral("displays")).toArray()) {
        // A non-object entry still adds a record, with id 0 and the defaults below.
        const QJsonObject object = entry.toObject();
        DisplayRecord display;
        display.id = static_cast<std::uint32_t>(object.value(QStringLiteral("id")).toInteger());
        display.builtIn = object.value(QStringLiteral("builtIn")).toBool();
        // Only canChangeBrightness defaults to true when absent; a display without "brightness"
        // reads as 0, not 0.8.
        display.canChangeBrightness =
            object.value(QStringLiteral("canChangeBrightness")).toBool(true);
        display.brightness =
            static_cast<float>(object.value(QStringLiteral("brightness")).toDouble());
        display.asleep = object.value(QStringLiteral("asleep")).toBool();
        state.displays.push_back(display);
    }
    const QJsonObject faults = document.value(QStringLiteral("faults")).toObject();
    // Missing or non-numeric fault keys read as 0.
    const auto number = [&](const char* key) {
        return static_cast<std::int32_t>(faults.value(QLatin1String(key)).toInteger());
    };
    state.faults.listingError = number("listingError");
    state.faults.wranglerMissing = faults.value(QStringLiteral("wranglerMissing")).toBool();
    state.faults.requestIdleResult = number("requestIdleResult");
    state.faults.userActivityResult = number("userActivityResult");
    state.faults.getBrightnessStatus = number("getBrightnessStatus");
    state.faults.setBrightnessStatus = number("setBrightnessStatus");
    return state;
}

QJsonObject DisplayState::toJson() const {
    QJsonArray list;
    for (const auto& display : displays) {
        list.append(
            QJsonObject{{QStringLiteral("id"), static_cast<qint64>(display.id)},
                        {QStringLiteral("builtIn"), display.builtIn},
                        {QStringLiteral("canChangeBrightness"), display.canChangeBrightness},
                        {QStringLiteral("brightness"), static_cast<double>(display.brightness)},
                        {QStringLiteral("asleep"), display.asleep}});
    }
    return {{QStringLiteral("main"), static_cast<qint64>(mainDisplay)},
            {QStringLiteral("displays"), list},
            {QStringLiteral("faults"),
             QJsonObject{{QStringLiteral("listingError"), faults.listingError},
                         {QStringLiteral("wranglerMissing"), faults.wranglerMissing},
                         {QStringLiteral("requestIdleResult"), faults.requestIdleResult},
                         {QStringLiteral("userActivityResult"), faults.userActivityResult},
                         {QStringLiteral("getBrightnessStatus"), faults.getBrightnessStatus},
                         {QStringLiteral("setBrightnessStatus"), faults.setBrightnessStatus}}}};
}

std::expected<DisplayState, QString> DisplayState::read(const QString& root) {
    const auto document = displayState(root).read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    // With no stored document this gives fresh(); a stored but empty object goes through fromJson
    // instead, and so has no displays and main 0.
    return *document ? fromJson(**document) : fresh();
}

std::expected<void, QString>
DisplayState::update(const QString& root, const std::function<void(DisplayState&)>& change) {
    return displayState(root).update(QString::fromLatin1(kDocument), [&](QJsonObject& document) {
        // Unlike read, an empty document here starts from fresh(), so the first update also writes
        // the one built-in display.
        DisplayState state = document.isEmpty() ? fresh() : fromJson(document);
        change(state);
        document = state.toJson();
        return true;
    });
}

// A linear search that returns the first record with the id; the pointer stays valid only until
// displays is resized.
DisplayRecord* DisplayState::display(std::uint32_t id) {
    const auto found = std::find_if(displays.begin(), displays.end(),
                                    [id](const DisplayRecord& d) { return d.id == id; });
    return found == displays.end() ? nullptr : &*found;
}

const DisplayRecord* DisplayState::display(std::uint32_t id) const {
    // Reuses the non-const search, which only reads, so the cast changes nothing.
    return const_cast<DisplayState*>(this)->display(id);
}

} // namespace wyndlark::platform
