/*
 * Connects the hotspot password field to the keychain store and the service hub. Each public
 * operation checks for the main thread, moves the field's counters with startRead, startSave or
 * type, emits changed, and then spawns a coroutine holding only a QPointer to the editor. Each
 * coroutine awaits the store, stops if the editor is gone, passes the answer to the field's finish
 * step, and loops while that step asks for the configured network to be read again. A finished
 * save may start a notice-only recheck. A fill types the known password and then saves it.
 */
#include "app/ui/settings/network/HotspotPasswordEditor.h"

#include "app/network/LocationPermission.h"
#include "app/shell/status/SystemStatus.h"
#include "app/ui/settings/SettingsHub.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Spawn.h"

#include <QPointer>

namespace wyndlark::ui {

HotspotPasswordEditor::HotspotPasswordEditor(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs)) {}

std::optional<QString> HotspotPasswordEditor::shownNotice() const {
    // The fill's notice wins over the field's own. It lasts until the next typed change or the
    // next fill.
    return m_knownNotice ? m_knownNotice : m_field.notice;
}

QString HotspotPasswordEditor::configuredSSID() const {
    // Trimmed, because the network names in HotspotRead and HotspotStored are trimmed ones.
    return m_inputs.hotspotSSID().trimmed();
}

void HotspotPasswordEditor::setPassword(const QString& text) {
    runtime::assertMainThread();
    // Every change of the text clears the last fill's notice, also one that changes nothing.
    m_knownNotice.reset();
    m_field.type(text);
    emit changed();
}

void HotspotPasswordEditor::loadPassword() {
    runtime::assertMainThread();
    // mayFill true records the current edit count, so the answer may fill the field only if nobody
    // types before it comes back.
    const HotspotRead read = m_field.startRead(configuredSSID(), true);
    emit changed();
    // The task holds a QPointer, so an editor destroyed before the task runs is never touched.
    runtime::spawn([self = QPointer(this), read]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto loading = self->loadForField(read);
        co_await loading;
    });
}

void HotspotPasswordEditor::recheckPassword() {
    runtime::assertMainThread();
    const HotspotRead read = m_field.startRead(configuredSSID(), false);
    emit changed();
    startRecheck(read);
}

void HotspotPasswordEditor::startRecheck(const HotspotRead& read) {
    runtime::spawn([self = QPointer(this), read]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto checking = self->recheck(read);
        co_await checking;
    });
}

QCoro::Task<void> HotspotPasswordEditor::loadForField(HotspotRead read) {
    const QPointer self(this);
    HotspotSecretStore& secrets = m_inputs.secrets;
    // Only the first read selects the network in the store; a read again only looks.
    auto loading = secrets.load();
    HotspotSecretStore::Password loaded = co_await loading;
    // The editor may have been destroyed while the store answered; then nothing more is done.
    if (!self) {
        co_return;
    }
    HotspotReadResult result = m_field.finish(read, loadedPassword(loaded), configuredSSID());
    emit changed();
    // Each ReadAgain means the configured network changed while the read ran. The store is peeked
    // for the new network, and the loop ends only when finish gives Used or Dropped.
    while (const auto* again = result.as<HotspotReadResult::ReadAgain>()) {
        const HotspotRead next = again->read;
        auto peeking = secrets.peek();
        HotspotSecretStore::Password peeked = co_await peeking;
        if (!self) {
            co_return;
        }
        result = m_field.finish(next, loadedPassword(peeked), configuredSSID());
        emit changed();
    }
}

QCoro::Task<void> HotspotPasswordEditor::recheck(HotspotRead read) {
    const QPointer self(this);
    // These reads carry no edit count, so finish can only renew the notice from the answer, never
    // fill the text.
    auto asking = recheckedNotice();
    HotspotAnswer answer = co_await asking;
    if (!self) {
        co_return;
    }
    HotspotReadResult result = m_field.finish(read, answer, configuredSSID());
    emit changed();
    while (const auto* again = result.as<HotspotReadResult::ReadAgain>()) {
        const HotspotRead next = again->read;
        auto askingAgain = recheckedNotice();
        HotspotAnswer renewed = co_await askingAgain;
        if (!self) {
            co_return;
        }
        result = m_field.finish(next, renewed, configuredSSID());
        emit changed();
    }
}

QCoro::Task<HotspotAnswer> HotspotPasswordEditor::recheckedNotice() {
    std::optional<HotspotPasswordReport> reported;
    // Without a hub there is no report, and the notice comes from a peek at the store.
    if (m_inputs.hub != nullptr) {
        reported = m_inputs.hub->status().hotspotPasswordReport();
    }
    auto asking = hotspotNotice(reported, m_inputs.hotspotSSID(), m_inputs.secrets);
    const std::optional<QString> notice = co_await asking;
    // The password is left empty; a recheck only uses the notice.
    co_return HotspotAnswer{QString(), notice};
}

HotspotAnswer HotspotPasswordEditor::loadedPassword(const HotspotSecretStore::Password& read) {
    if (!read) {
        // A failed read becomes an empty password with the problem's notice. A read that finds no
        // entry gives an empty password and no notice.
        return HotspotAnswer{QString(), read.error().problem().settingsNotice()};
    }
    return HotspotAnswer{read->value_or(QString()), std::nullopt};
}

QCoro::Task<std::optional<QString>>
HotspotPasswordEditor::hotspotNotice(std::optional<HotspotPasswordReport> reported, QString ssid,
                                     HotspotSecretStore& secrets) {
    // Only the configured name is trimmed here: a report for "Home" matches a configured " Home ".
    if (reported && reported->ssid == ssid.trimmed()) {
        // The failover's verdict on this very network stands; the keychain is not asked again.
        std::optional<QString> notice = reported->problem.settingsNotice();
        co_return notice;
    }
    auto peeking = secrets.peek();
    const HotspotSecretStore::Password peeked = co_await peeking;
    // A peek that succeeds leaves no notice, whether or not an entry exists.
    if (!peeked) {
        std::optional<QString> notice = peeked.error().problem().settingsNotice();
        co_return notice;
    }
    co_return std::nullopt;
}

QCoro::Task<HotspotStoreOutcome> HotspotPasswordEditor::storePassword(QString password,
                                                                      HotspotSecretStore& secrets) {
    HotspotSecretStore::Change change;
    // An empty text deletes the entry rather than saving an empty password.
    if (password.isEmpty()) {
        auto removing = secrets.remove();
        change = co_await removing;
    } else {
        auto saving = secrets.save(password);
        change = co_await saving;
    }
    if (!change) {
        // Only the error's description goes into the log and the notice, never the password.
        const QString reason = change.error().description();
        Log::error(QStringLiteral("could not save hotspot password: ") + reason);
        HotspotStoreOutcome failed = HotspotStoreOutcome::Failed{
            QStringLiteral("Could not save the hotspot password: ") + reason};
        co_return failed;
    }
    HotspotStoreOutcome stored =
        HotspotStoreOutcome::Stored{HotspotStored{change->ssid, password, change->removed}};
    co_return stored;
}

void HotspotPasswordEditor::savePassword() {
    runtime::assertMainThread();
    // The field's saving flag keeps this editor from running two saves at once; a fill's save also
    // goes through this check.
    if (m_field.saving) {
        return;
    }
    // startSave makes every read in flight stale and unable to fill, so a late load cannot replace
    // the text being saved.
    m_field.startSave();
    emit changed();
    if (!configuredSSID().isEmpty()) {
        m_inputs.location.requestWhenInUse();
    }
    // The password is captured now, so text typed while the save runs is not what gets stored.
    runtime::spawn([self = QPointer(this), password = m_field.password]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto saving = self->save(password);
        co_await saving;
    });
}

QCoro::Task<void> HotspotPasswordEditor::save(QString password) {
    const QPointer self(this);
    auto storing = storePassword(password, m_inputs.secrets);
    const HotspotStoreOutcome outcome = co_await storing;
    if (!self) {
        co_return;
    }
    // The untrimmed network as configured now. finishSave trims it and compares it with the
    // network the store wrote.
    const QString ssid = m_inputs.hotspotSSID();
    const std::optional<HotspotRead> read = m_field.finishSave(outcome, ssid);
    emit changed();
    // The hub is told only of a successful write, with the network written and any older network
    // removed.
    if (const auto* stored = outcome.as<HotspotStoreOutcome::Stored>();
        stored && m_inputs.hub != nullptr) {
        m_inputs.hub->hotspotPasswordChanged(
            HotspotPasswordChange{stored->stored.ssid, stored->stored.removed}, ssid);
    }
    // finishSave gives a read only when the network changed during the save. That read renews the
    // notice for the network configured now.
    if (read) {
        startRecheck(*read);
    }
}

void HotspotPasswordEditor::fillFromKeychain() {
    runtime::assertMainThread();
    const QString ssid = m_inputs.hotspotSSID();
    // Stays true until the answer arrives, even if the answer is then ignored.
    m_readingKnown = true;
    m_knownNotice.reset();
    emit changed();
    runtime::spawn([self = QPointer(this), ssid]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto filling = self->fill(ssid);
        co_await filling;
    });
}

QCoro::Task<void> HotspotPasswordEditor::fill(QString ssid) {
    const QPointer self(this);
    auto reading = m_inputs.knownPassword(ssid);
    const std::optional<QString> found = co_await reading;
    if (!self) {
        co_return;
    }
    // Cleared before any early return, so the view stops showing a read in progress.
    m_readingKnown = false;
    if (configuredSSID() != ssid.trimmed()) {
        // Asked for a network no longer configured: nothing to fill, nothing to say.
        emit changed();
        co_return;
    }
    // Every answer of none gets this same notice.
    if (!found) {
        m_knownNotice = QStringLiteral("macOS has no saved password for this network, or the "
                                       "request was declined. Type it in instead.");
        emit changed();
        co_return;
    }
    // type raises the edit count, so loads already in flight can no longer fill over the filled
    // text.
    m_field.type(*found);
    emit changed();
    // Saved even when it is the text already typed: the keychain entry may differ.
    savePassword();
}

} // namespace wyndlark::ui
