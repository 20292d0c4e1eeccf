/*
 * Picks the note under the launch-at-login switch in order of priority: a registration error
 * first, then waiting for approval (the only note that offers Login Items), then a requested
 * launch that macOS does not report as Enabled; otherwise there is no note.
 */
#include "app/ui/settings/LoginItemNote.h"

namespace wyndlark::ui {

std::optional<LoginItemNote> LoginItemNote::of(const std::optional<QString>& error,
                                               const LoginItemStatus& status, bool launchAtLogin) {
    if (error) {
        return LoginItemNote{QStringLiteral("Login item: ") + *error};
    }
    if (status.is<LoginItemStatus::RequiresApproval>()) {
        return LoginItemNote{QStringLiteral("Waiting for approval in System Settings > General > "
                                            "Login Items. Turn the switch off to withdraw it."),
                             true};
    }
    // Without launchAtLogin, a status that is not Enabled needs no note.
    if (launchAtLogin && !status.is<LoginItemStatus::Enabled>()) {
        return LoginItemNote{QStringLiteral("Login item: macOS reports it ") +
                             status.description() +
                             QStringLiteral(". Turn the switch on to register it again.")};
    }
    return std::nullopt;
}

} // namespace wyndlark::ui
