/*
 * Looks up runtime classes of the simulated machine and answers questions about them: a class
 * exists only when a loaded library provides it, and its method encodings and root-class ancestry
 * come from the stored keyboard state.
 */
#include "platform/ObjcClass.h"

#include "platform/DynamicLibrary.h"
#include "platform/KeyboardState.h"

namespace wyndlark::platform {

std::optional<ObjcClass> ObjcClass::lookUp(const QString& name) {
    if (!DynamicLibrary::providesLoadedClass(name)) {
        return std::nullopt;
    }
    return ObjcClass(name);
}

std::optional<QString> ObjcClass::instanceMethodTypeEncoding(const QString& selector) const {
    // An unreadable keyboard state answers as a class without methods.
    const auto state = KeyboardState::read();
    if (!state) {
        return std::nullopt;
    }
    const auto found = state->methodEncodings.find(selector);
    if (found == state->methodEncodings.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool ObjcClass::isSubclassOfNSObject() const {
    const auto state = KeyboardState::read();
    return state && state->nsObjectSubclass;
}

std::shared_ptr<KeyboardBrightnessClient> ObjcClass::allocInit() const {
    return std::make_shared<KeyboardBrightnessClient>();
}

} // namespace wyndlark::platform
