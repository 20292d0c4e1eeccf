#pragma once

#include "app/keychain/HotspotSecretStore.h"
#include "app/network/HotspotPasswordReport.h"
#include "app/ui/settings/network/HotspotPasswordField.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace wyndlark {
class LocationPermission;
}

namespace wyndlark::ui {

class SettingsHub;

// The hotspot password field's operations: it loads the saved password into the field, renews
// the notice under it, saves or deletes what is typed, and fills it from the password macOS keeps
// for the network. Every keychain answer goes through the field's finish step on the main thread,
// so a late answer is applied, narrowed or dropped; nothing is cancelled. The password goes only
// to the store: never to the log, a file or a notice. Lives as long as the settings view; a task
// that outlives it does nothing more. Main thread.
class HotspotPasswordEditor final : public QObject {
    Q_OBJECT

public:
    // The password macOS keeps for a network, or none.
    using KnownPassword = std::function<QCoro::Task<std::optional<QString>>(QString ssid)>;

    struct Inputs {
        // The configured hotspot network, untrimmed, as it is at each moment.
        std::function<QString()> hotspotSSID;
        HotspotSecretStore& secrets;
        LocationPermission& location;
        // Absent without a service hub.
        SettingsHub* hub = nullptr;
        KnownPassword knownPassword;
    };

    explicit HotspotPasswordEditor(Inputs inputs, QObject* parent = nullptr);

    [[nodiscard]] const HotspotPasswordField& field() const { return m_field; }
    [[nodiscard]] bool readingKnown() const { return m_readingKnown; }
    [[nodiscard]] const std::optional<QString>& knownNotice() const { return m_knownNotice; }
    // The notice row: the last fill's notice, else the field's.
    [[nodiscard]] std::optional<QString> shownNotice() const;

    // The user's change of the text.
    void setPassword(const QString& text);
    // A read of the saved password that may fill an empty, unedited field.
    void loadPassword();
    // A read that only renews the notice.
    void recheckPassword();
    // Saves the typed text as it is; an empty text deletes the saved entry. Ignored while saving.
    void savePassword();
    // Asks macOS for the password it keeps for the configured network and saves it.
    void fillFromKeychain();

    // A store's answer as the field takes it: a failure becomes the notice.
    [[nodiscard]] static HotspotAnswer loadedPassword(const HotspotSecretStore::Password& read);
    // The notice for `ssid` (untrimmed): a report on that network gives its own without asking
    // the store; otherwise the store's entry is peeked at.
    [[nodiscard]] static QCoro::Task<std::optional<QString>>
    hotspotNotice(std::optional<HotspotPasswordReport> reported, QString ssid,
                  HotspotSecretStore& secrets);
    // Saves a non-empty password, deletes for an empty one; a failure is logged without the
    // password.
    [[nodiscard]] static QCoro::Task<HotspotStoreOutcome>
    storePassword(QString password, HotspotSecretStore& secrets);

signals:
    // The field, `readingKnown` or `knownNotice` changed.
    void changed();

private:
    [[nodiscard]] QString configuredSSID() const;
    [[nodiscard]] QCoro::Task<void> loadForField(HotspotRead read);
    [[nodiscard]] QCoro::Task<void> recheck(HotspotRead read);
    [[nodiscard]] QCoro::Task<void> save(QString password);
    [[nodiscard]] QCoro::Task<void> fill(QString ssid);
    [[nodiscard]] QCoro::Task<HotspotAnswer> recheckedNotice();
    void startRecheck(const HotspotRead& read);

    Inputs m_inputs;
    HotspotPasswordField m_field;
    bool m_readingKnown = false;
    std::optional<QString> m_knownNotice;
};

} // namespace wyndlark::ui
