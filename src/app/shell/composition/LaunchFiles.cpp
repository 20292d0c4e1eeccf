/*
 * Reads state.json and then config.json at launch, collecting user-facing failure text in order as
 * it goes. A config that decodes is migrated and saved only when something changed. An unreadable
 * one is moved aside under a dated name, or kept and marked when the move fails, and the user is
 * notified either way. The defaults are written only when no file would be overwritten.
 */
#include "app/shell/composition/LaunchFiles.h"

#include "runtime/Log.h"

namespace wyndlark {

namespace {

QString configFile(const Store& store) {
    return store.location(QString::fromLatin1(Store::configFileName));
}

// The short form of why config.json could not be used.
QString detailOf(const StoreError& error) {
    // Decoding errors get the store's brief form. Every other error uses its full description.
    if (const auto* decoding = error.as<DecodingError>()) {
        return Store::brief(*decoding);
    }
    return error.description();
}

} // namespace

// The journal is read first. The config read is the only step that can post a notification or
// write.
LaunchFiles LaunchFiles::read(const Store& store, Notifying& notifier, runtime::WallTime now) {
    LaunchFiles files;
    files.readJournal(store);
    files.readConfig(store, notifier, now);
    return files;
}

void LaunchFiles::readJournal(const Store& store) {
    // The result distinguishes a failed read, an absent file and a loaded journal. On failure
    // `journal` is left as the member was constructed. An absent file becomes the clean journal.
    auto loaded = store.loadState();
    if (!loaded) {
        failures << loaded.error().description() +
                        QStringLiteral(". Wyndlark has changed nothing and will not start, extend "
                                       "or end sessions until the file is fixed or moved by hand; "
                                       "it is the only record of what a previous run changed.");
        return;
    }
    journal = loaded->value_or(RuntimeState::clean());
}

void LaunchFiles::readConfig(const Store& store, Notifying& notifier, runtime::WallTime now) {
    // There are three outcomes. A decoded config is corrected. A read that found no file falls
    // through to writing the defaults. An error moves the file aside first.
    auto loaded = store.read<Config>(configFile(store));
    if (loaded && *loaded) {
        correct(std::move(**loaded), store);
        return;
    }
    if (!loaded) {
        moveAsideUnreadableConfig(detailOf(loaded.error()), store, notifier, now);
        // When the file could not be moved, nothing is written, so the defaults never replace the
        // user's file.
        if (configKept) {
            return;
        }
    }
    // A first launch, or the unreadable file out of the way: the defaults, saved silently.
    (void)store.write(config, configFile(store));
}

// The floors are normalized first. The lid-close migration then runs only once, guarded by its
// flag, and forces freeze-all off and mute on. For example, freezeAllApps true with muteOnLidClose
// true records a change that turned off freeze-all only. A config already at false and true
// records "nothing to change" but is still saved, so that the flag persists.
void LaunchFiles::correct(Config loaded, const Store& store) {
    QStringList notes;
    if (auto floors = loaded.normalizeFloors()) {
        notes << *floors;
    }
    if (!loaded.lidCloseDefaultsApplied) {
        loaded.lidCloseDefaultsApplied = true;
        const bool freezeAll = loaded.freezeAllApps;
        const bool mute = loaded.muteOnLidClose;
        loaded.freezeAllApps = false;
        loaded.muteOnLidClose = true;
        QString changes = QStringLiteral("nothing to change");
        if (freezeAll || !mute) {
            LidCloseDefaultsChange change;
            change.turnedOffFreezeAll = freezeAll;
            change.turnedOnMute = !mute;
            loaded.lidCloseDefaultsNotice = change;
            pendingLidCloseNotice = change;
            changes = change.changes();
        }
        notes << QStringLiteral("lid-close update: ") + changes;
    }
    config = std::move(loaded);
    // With no notes, nothing was changed, and the file is left untouched.
    if (notes.isEmpty()) {
        return;
    }
    const QString joined = QStringLiteral("config.json: ") + notes.join(QStringLiteral("; "));
    // A failed save is only logged. The corrected config stays in memory for this run either way.
    if (const auto written = store.write(config, configFile(store)); !written) {
        Log::error(joined + QStringLiteral("; could not save the correction: ") +
                   written.error().description());
    } else {
        Log::info(joined + QStringLiteral("; saved"));
    }
}

// On a successful move, the failure and the notification both name the new location. On failure,
// `configKept` is set, and the user is told where to move the file themselves.
void LaunchFiles::moveAsideUnreadableConfig(const QString& detail, const Store& store,
                                            Notifying& notifier, runtime::WallTime now) {
    const QString title = QStringLiteral("Settings file unreadable");
    const auto moved = store.moveAsideUnreadable(QString::fromLatin1(Store::configFileName), now);
    if (moved) {
        failures << QStringLiteral("config.json unreadable (") + detail +
                        QStringLiteral("); moved to ") + *moved +
                        QStringLiteral("; using the defaults");
        notifier.post(title, QStringLiteral("config.json could not be read (") + detail +
                                 QStringLiteral("). It was moved to ") + *moved +
                                 QStringLiteral("; Wyndlark uses the default settings."));
        return;
    }
    configKept = true;
    const QString why = moved.error().description();
    failures << QStringLiteral("config.json unreadable (") + detail +
                    QStringLiteral(") and could not be moved aside: ") + why +
                    QStringLiteral("; using the defaults and leaving the file as it is");
    notifier.post(title, QStringLiteral("config.json could not be read (") + detail +
                             QStringLiteral(") and could not be moved aside (") + why +
                             QStringLiteral("). Wyndlark uses the default settings and leaves the "
                                            "file in place; move it out of ") +
                             store.paths().appSupport +
                             QStringLiteral(" to keep your settings from being replaced."));
}

} // namespace wyndlark
