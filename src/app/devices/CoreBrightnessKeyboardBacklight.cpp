/*
 * Controls the built-in keyboard backlight through a class loaded at run time. On first use,
 * client() calls the loader, checks the class's method encodings and that it derives from
 * NSObject, and then makes one client instance. It keeps that outcome, instance or error, under
 * m_lock, so every later call reuses it and a failure is never retried. Each operation then lists
 * the built-in keyboards afresh from that client and reads or writes through it. LiveClass and
 * LiveClient adapt the platform's class and instance to the bridge interfaces the rest of the code
 * calls.
 */
#include "app/devices/CoreBrightnessKeyboardBacklight.h"

#include "app/devices/DisplayPower.h"
#include "platform/DynamicLibrary.h"
#include "platform/ObjcClass.h"
#include "runtime/Log.h"

#include <QJsonArray>

namespace wyndlark {

namespace {

const QString kCoreBrightnessPath =
    QStringLiteral("/System/Library/PrivateFrameworks/CoreBrightness.framework/CoreBrightness");

std::unexpected<DisplayPowerError> failure(QString what) {
    return std::unexpected(DisplayPowerError{std::move(what)});
}

// An instance of the machine's client class.
class LiveClient final : public KeyboardBrightnessClientBridge {
public:
    explicit LiveClient(std::shared_ptr<platform::KeyboardBrightnessClient> instance)
        : m_instance(std::move(instance)) {}

    bool respondsToSelector(const QString& selector) override {
        return m_instance->respondsToSelector(selector);
    }
    // The answer must be a JSON array of numbers; one element of another type discards the whole
    // list rather than returning part of it.
    std::optional<std::vector<std::uint64_t>> copyKeyboardBacklightIDs() override {
        const QJsonValue answer = m_instance->copyKeyboardBacklightIDs();
        if (!answer.isArray()) {
            return std::nullopt;
        }
        std::vector<std::uint64_t> ids;
        for (const QJsonValue id : answer.toArray()) {
            if (!id.isDouble()) {
                return std::nullopt;
            }
            ids.push_back(static_cast<std::uint64_t>(id.toInteger()));
        }
        return ids;
    }
    bool isKeyboardBuiltIn(std::uint64_t keyboard) override {
        return m_instance->isKeyboardBuiltIn(keyboard);
    }
    float brightnessForKeyboard(std::uint64_t keyboard) override {
        return m_instance->brightnessForKeyboard(keyboard);
    }
    bool setBrightness(float level, std::uint64_t keyboard) override {
        return m_instance->setBrightness(level, keyboard);
    }
    bool isBacklightSuppressedOnKeyboard(std::uint64_t keyboard) override {
        return m_instance->isBacklightSuppressedOnKeyboard(keyboard);
    }
    bool isBacklightDimmedOnKeyboard(std::uint64_t keyboard) override {
        return m_instance->isBacklightDimmedOnKeyboard(keyboard);
    }

private:
    std::shared_ptr<platform::KeyboardBrightnessClient> m_instance;
};

// The machine's client class.
class LiveClass final : public KeyboardClientClass {
public:
    explicit LiveClass(platform::ObjcClass objcClass)
        : m_class(std::move(objcClass)) {}

    std::optional<QString> instanceMethodTypeEncoding(const QString& selector) const override {
        return m_class.instanceMethodTypeEncoding(selector);
    }
    bool isNSObjectSubclass() const override { return m_class.isSubclassOfNSObject(); }
    // Each call allocates a new instance. resolve calls it once, so a single instance is shared by
    // every later operation.
    std::shared_ptr<KeyboardBrightnessClientBridge> makeInstance() const override {
        return std::make_shared<LiveClient>(m_class.allocInit());
    }

private:
    platform::ObjcClass m_class;
};

} // namespace

// Only stores the loader; nothing is opened until the first call that needs the client.
CoreBrightnessKeyboardBacklight::CoreBrightnessKeyboardBacklight(LoadClass loadClass)
    : m_loadClass(std::move(loadClass)) {}

std::expected<std::shared_ptr<KeyboardClientClass>, DisplayPowerError>
CoreBrightnessKeyboardBacklight::loadLiveClass() {
    // The library must open before the class can be looked up by name, and each step fails with
    // its own message.
    if (!platform::DynamicLibrary::open(kCoreBrightnessPath)) {
        return failure(QStringLiteral("CoreBrightness.framework could not be loaded"));
    }
    auto found = platform::ObjcClass::lookUp(QStringLiteral("KeyboardBrightnessClient"));
    if (!found) {
        return failure(QStringLiteral("CoreBrightness.framework has no KeyboardBrightnessClient"));
    }
    return std::make_shared<LiveClass>(std::move(*found));
}

// Checks in order: load, method encodings, NSObject ancestry, then instantiation. Only the
// encoding refusal is logged, and because client() stores the result, it is logged once per
// object.
CoreBrightnessKeyboardBacklight::Resolution CoreBrightnessKeyboardBacklight::resolve() const {
    const auto loaded = m_loadClass();
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    const KeyboardClientClass& clientClass = **loaded;
    const auto refusal = DisplayPower::keyboardClientRefusal(
        [&](const QString& selector) { return clientClass.instanceMethodTypeEncoding(selector); });
    if (refusal) {
        Log::error(QStringLiteral("keyboard backlight refused: ") + *refusal);
        return failure(*refusal);
    }
    if (!clientClass.isNSObjectSubclass()) {
        return failure(QStringLiteral("KeyboardBrightnessClient is not an NSObject subclass"));
    }
    return clientClass.makeInstance();
}

CoreBrightnessKeyboardBacklight::Resolution CoreBrightnessKeyboardBacklight::client() {
    // Only the resolution runs under the lock; messages go to the client after it is released.
    const std::lock_guard lock(m_lock);
    // The first call resolves and stores the outcome; later calls return a copy of it, either the
    // shared client or the same error.
    if (!m_resolved) {
        m_resolved = resolve();
    }
    return *m_resolved;
}

std::vector<std::uint64_t>
CoreBrightnessKeyboardBacklight::builtInKeyboards(KeyboardBrightnessClientBridge& client) {
    // A failed ID query counts as no keyboards at all. readBrightness then gives an empty level,
    // setBrightness fails and isSuppressedOrDimmed answers false.
    return DisplayPower::builtInKeyboards(
        client.copyKeyboardBacklightIDs().value_or(std::vector<std::uint64_t>()),
        [&](std::uint64_t id) { return client.isKeyboardBuiltIn(id); });
}

std::expected<std::optional<float>, DisplayPowerError>
CoreBrightnessKeyboardBacklight::readBrightness() {
    const auto found = client();
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto keyboards = builtInKeyboards(**found);
    if (keyboards.empty()) {
        // No built-in keyboard is a success with no level, not an error.
        return std::optional<float>();
    }
    // Only the first built-in keyboard is read: with ids 7 and 9 both built in, the result is
    // keyboard 7's level.
    return std::optional<float>((*found)->brightnessForKeyboard(keyboards.front()));
}

std::expected<void, DisplayPowerError> CoreBrightnessKeyboardBacklight::setBrightness(float level) {
    const auto found = client();
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto keyboards = builtInKeyboards(**found);
    if (keyboards.empty()) {
        return failure(QStringLiteral("no built-in keyboard backlight"));
    }
    // Clamped once, and the same value is sent to each keyboard.
    const float clamped = DisplayPower::clampedLevel(level);
    // The first refusal stops the loop; keyboards already set keep the new level.
    for (const std::uint64_t keyboard : keyboards) {
        if (!(*found)->setBrightness(clamped, keyboard)) {
            return failure(QStringLiteral("setBrightness:forKeyboard: refused for keyboard ") +
                           QString::number(keyboard));
        }
    }
    return {};
}

bool CoreBrightnessKeyboardBacklight::isSuppressedOrDimmed() {
    const auto found = client();
    if (!found) {
        // A client that could not be resolved reads as neither suppressed nor dimmed.
        return false;
    }
    KeyboardBrightnessClientBridge& bridge = **found;
    const auto keyboards = builtInKeyboards(bridge);
    if (keyboards.empty()) {
        return false;
    }
    const std::uint64_t first = keyboards.front();
    // These two selectors are optional, so respondsToSelector is asked first, and && keeps the
    // message from being sent when the instance lacks it. Only the first built-in keyboard is
    // checked.
    const bool suppressed =
        bridge.respondsToSelector(QStringLiteral("isBacklightSuppressedOnKeyboard:")) &&
        bridge.isBacklightSuppressedOnKeyboard(first);
    const bool dimmed = bridge.respondsToSelector(QStringLiteral("isBacklightDimmedOnKeyboard:")) &&
                        bridge.isBacklightDimmedOnKeyboard(first);
    return suppressed || dimmed;
}

std::optional<QString> CoreBrightnessKeyboardBacklight::refusal() {
    // Triggers the resolution if no earlier call has; the text is the stored error's message.
    const auto found = client();
    if (found) {
        return std::nullopt;
    }
    return found.error().what;
}

} // namespace wyndlark
