#pragma once

#include "app/devices/KeyboardBrightnessClientBridge.h"

#include <QString>
#include <memory>
#include <optional>

namespace wyndlark {

// The private keyboard client class, as the keyboard control inspects it before using it.
class KeyboardClientClass {
public:
    virtual ~KeyboardClientClass() = default;

    // The raw type encoding (offsets included) of the instance method `selector`; absent when the
    // class has no such method.
    [[nodiscard]] virtual std::optional<QString>
    instanceMethodTypeEncoding(const QString& selector) const = 0;
    [[nodiscard]] virtual bool isNSObjectSubclass() const = 0;
    // One instance, made with the class's plain allocation and initialiser.
    [[nodiscard]] virtual std::shared_ptr<KeyboardBrightnessClientBridge> makeInstance() const = 0;
};

} // namespace wyndlark
