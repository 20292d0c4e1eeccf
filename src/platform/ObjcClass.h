#pragma once

#include "platform/KeyboardBrightnessClient.h"

#include <QString>
#include <memory>
#include <optional>

namespace wyndlark::platform {

// A class of the object runtime, as the application inspects it before it uses it. The simulated
// machine has one private class, "KeyboardBrightnessClient", known once CoreBrightness is loaded.
class ObjcClass {
public:
    // The class named `name` among the loaded libraries; absent when none provides it.
    [[nodiscard]] static std::optional<ObjcClass> lookUp(const QString& name);

    [[nodiscard]] const QString& name() const { return m_name; }
    // The raw type encoding of the instance method `selector` (with frame offsets), or absent
    // when the class has no such method. A class whose state cannot be read has no methods and is
    // no subclass of the root object class, so that nothing is sent to it.
    [[nodiscard]] std::optional<QString> instanceMethodTypeEncoding(const QString& selector) const;
    [[nodiscard]] bool isSubclassOfNSObject() const;
    // A new instance made with the plain allocation and initialiser.
    [[nodiscard]] std::shared_ptr<KeyboardBrightnessClient> allocInit() const;

private:
    explicit ObjcClass(QString name)
        : m_name(std::move(name)) {}

    QString m_name;
};

} // namespace wyndlark::platform
