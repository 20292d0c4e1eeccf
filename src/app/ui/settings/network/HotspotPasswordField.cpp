#include "app/ui/settings/network/HotspotPasswordField.h"

namespace wyndlark::ui {

QString HotspotPasswordField::buttonTitle(const QString& ssid) const {
    if (saving) {
        return QStringLiteral("Saving…");
    }
    // The password is compared as typed: a space is part of it.
    if (stored && stored->ssid == ssid.trimmed() && stored->password == password) {
        return QStringLiteral("Saved");
    }
    return QStringLiteral("Save");
}

bool HotspotPasswordField::type(const QString& text) {
    if (text == password) {
        return false;
    }
    password = text;
    ++edits;
    return true;
}

HotspotRead HotspotPasswordField::startRead(const QString& configuredSSID, bool mayFill) {
    ++request;
    return HotspotRead{request, configuredSSID,
                       mayFill ? std::optional<qint64>(edits) : std::nullopt};
}

void HotspotPasswordField::startSave() {
    saving = true;
    ++request;
    ++edits;
}

HotspotReadResult HotspotPasswordField::finish(const HotspotRead& read, const HotspotAnswer& answer,
                                               const QString& configuredSSID) {
    const bool tokenCurrent = read.token == request;
    const bool editsCurrent = read.edits.has_value() && *read.edits == edits;
    bool mayFill = false;
    if (editsCurrent && tokenCurrent) {
        mayFill = password.isEmpty();
    } else if (editsCurrent) {
        // A newer read started, but nobody typed since: only an empty field may still be filled.
        if (!password.isEmpty()) {
            return HotspotReadResult::Dropped{};
        }
        mayFill = true;
    } else if (!tokenCurrent) {
        return HotspotReadResult::Dropped{};
    }
    if (read.ssid != configuredSSID) {
        // The answer is for a network no longer configured: the configured one is read again,
        // with what this read was still allowed to do.
        const qint64 token = tokenCurrent ? ++request : read.token;
        return HotspotReadResult::ReadAgain{
            HotspotRead{token, configuredSSID, mayFill ? read.edits : std::nullopt}};
    }
    if (tokenCurrent) {
        notice = answer.notice;
    }
    if (mayFill) {
        password = answer.password;
    }
    return HotspotReadResult::Used{};
}

std::optional<HotspotRead> HotspotPasswordField::finishSave(const HotspotStoreOutcome& outcome,
                                                            const QString& ssid) {
    saving = false;
    ++request;
    if (const auto* failed = outcome.as<HotspotStoreOutcome::Failed>()) {
        stored.reset();
        notice = failed->notice;
        return std::nullopt;
    }
    const HotspotStored& written = outcome.as<HotspotStoreOutcome::Stored>()->stored;
    stored = written;
    notice.reset();
    const QString configured = ssid.trimmed();
    if (written.ssid == configured) {
        return std::nullopt;
    }
    ++request;
    return HotspotRead{request, configured, std::nullopt};
}

} // namespace wyndlark::ui
