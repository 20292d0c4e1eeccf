#pragma once

#include "app/sleep/LoginItemStatus.h"

#include <QString>
#include <optional>

namespace wyndlark::ui {

// The note under "Launch at login": why the switch shows what it shows. A failed registration
// goes first, until a later change succeeds; then an item that waits for the user's approval (with
// the way to Login Items); then a wish in the configuration that macOS does not carry out.
struct LoginItemNote {
    QString text;
    // The note offers "Open Login Items".
    bool opensLoginItems = false;

    bool operator==(const LoginItemNote&) const = default;

    // Absent when there is nothing to say.
    [[nodiscard]] static std::optional<LoginItemNote>
    of(const std::optional<QString>& error, const LoginItemStatus& status, bool launchAtLogin);
};

} // namespace wyndlark::ui
