/*
 * Gives outputs muted at a lid close their volume and mute state back. Per-device entries are
 * handled first, then the default output's saved pair. restoreOwed wraps the work in an exclusive
 * transaction and skips it when nothing is held or a lid close may still be in effect. Any failed
 * device write or uncleared entry schedules a retry through the task slot, counting down
 * m_retriesLeft; a clean pass cancels the retry and withdraws its warning. A device that is gone
 * is marked not connected instead of failing, and stopWaitingFor lets the user drop its entry.
 */
#include "app/session/restore/AudioRestore.h"

#include "runtime/Log.h"
#include "runtime/Text.h"

namespace wyndlark {

namespace {

// Falls back to the device UID when no name was saved with the entry.
QString nameOf(const SavedAudioOutput& output) {
    return output.name.value_or(output.deviceUID);
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The edit drops every saved entry of the device, whatever volume or mute it holds.
JournalEdit removingOutputsOf(const QString& deviceUID) {
    return [deviceUID](RuntimeState& journal) {
        std::erase_if(journal.savedAudioOutputs, [&](const SavedAudioOutput& output) {
            return output.deviceUID == deviceUID;
        });
    };
}

// True while any per-device entry or either half of the default output's pair remains; restoreOwed
// does nothing otherwise.
bool holdsAudio(const RuntimeState& journal) {
    return !journal.savedAudioOutputs.empty() || journal.savedOutputVolume || journal.savedMuted;
}

} // namespace

AudioRestore::AudioRestore(QObject& guard, runtime::Clock& clock, const Store& store,
                           PublishedState& published, Journal& journal, TransactionRunner& runner,
                           AudioControlling& audio, Clamshell clamshell,
                           runtime::Seconds retryDelay)
    : m_guard(&guard)
    , m_clock(clock)
    , m_store(store)
    , m_published(published)
    , m_journal(journal)
    , m_runner(runner)
    , m_audio(audio)
    , m_clamshell(std::move(clamshell))
    , m_retryDelay(retryDelay)
    , m_retry(guard, clock) {}

// Publishes a changed copy of the not-connected set. The set is what lets a missing device be
// logged only when it first goes missing.
void AudioRestore::setNotConnected(const QString& deviceUID, bool notConnected) {
    QSet<QString> devices = m_published.audioDevicesNotConnected();
    if (notConnected) {
        devices.insert(deviceUID);
    } else {
        devices.remove(deviceUID);
    }
    m_published.setAudioDevicesNotConnected(std::move(devices));
}

void AudioRestore::restoreInJournal(bool retrying) {
    // Only a call from outside the retry chain starts a new count. The retry task passes
    // `retrying` so that its countdown continues.
    if (!retrying) {
        m_retriesLeft = kRetries;
    }
    bool retry = false;
    // Each clear rewrites the journal: go by the entries as they were, skipping any that changed.
    const std::vector<SavedAudioOutput> saved = m_published.state().savedAudioOutputs;
    for (const SavedAudioOutput& output : saved) {
        // An earlier clear in this loop drops every entry of its device, so a later entry of the
        // same device is gone by now and is skipped.
        if (std::ranges::find(m_published.state().savedAudioOutputs, output) ==
            m_published.state().savedAudioOutputs.end()) {
            continue;
        }
        const QString name = nameOf(output);
        // Read before this pass changes the set, so the "not connected" line is logged once per
        // absence, not on every pass.
        const bool wasNotConnected =
            m_published.audioDevicesNotConnected().contains(output.deviceUID);
        // Any failure other than a missing device clears the missing mark. Its text becomes the
        // warning, and the pass ends with a retry.
        const auto failed = [&](const AudioFailure& error) {
            setNotConnected(output.deviceUID, false);
            const QString text = QStringLiteral("could not restore audio on ") + name +
                                 QStringLiteral(": ") + error.description() +
                                 QStringLiteral("; kept in the journal to retry");
            m_published.recordFailure(text);
            m_warning = text;
            retry = true;
        };

        const auto current = m_audio.read(output.deviceUID);
        if (!current) {
            if (current.error().as<AudioDeviceMissingError>()) {
                // Neither a failure nor a reason to retry: the device change brings it back.
                setNotConnected(output.deviceUID, true);
                if (!wasNotConnected) {
                    Log::info(QStringLiteral("audio: ") + name +
                              QStringLiteral(", muted at lid close, is not connected; its saved "
                                             "volume stays in the journal until it reconnects, "
                                             "and no other output is touched"));
                }
            } else {
                failed(current.error());
            }
            continue;
        }
        setNotConnected(output.deviceUID, false);
        // Restores only while the output is still muted. Volume and mute are applied together to
        // this device alone.
        if (current->muted) {
            if (auto applied = m_audio.apply(output.volume, output.muted, output.deviceUID);
                !applied) {
                failed(applied.error());
                continue;
            }
            Log::info(QStringLiteral("audio restored on ") + name + QStringLiteral(" (volume ") +
                      text::describe(output.volume) + QStringLiteral(", muted ") +
                      boolText(output.muted) + QLatin1Char(')'));
        } else {
            // The user unmuted it since: their level stands.
            Log::info(QStringLiteral("audio: ") + name +
                      QStringLiteral(" was unmuted after the lid close; left at volume ") +
                      text::describe(current->volume) + QStringLiteral(", the saved volume ") +
                      text::describe(output.volume) + QStringLiteral(" is dropped"));
        }
        // Both branches end here: whether written back or overridden by the user, the entry is
        // cleared. A clear the journal does not take only triggers a retry.
        if (!m_journal.clearUndone(QStringLiteral("audio restored on ") + name,
                                   removingOutputsOf(output.deviceUID))) {
            retry = true;
        }
    }

    // Either half of the default output's pair may be saved alone. A missing half is filled from
    // the current reading, so it is applied unchanged. Example: saved volume 0.4 with no saved
    // mute, and the output currently muted, gives apply(0.4, true).
    const RuntimeState& journal = m_published.state();
    if (journal.savedOutputVolume || journal.savedMuted) {
        std::optional<float> volume = journal.savedOutputVolume;
        std::optional<bool> muted = journal.savedMuted;
        std::optional<AudioFailure> error;
        if (!volume || !muted) {
            if (const auto current = m_audio.read(); current) {
                volume = volume.value_or(current->volume);
                muted = muted.value_or(current->muted);
            } else {
                error = current.error();
            }
        }
        if (!error) {
            // With no device UID, the apply goes to the default output, as the log line below
            // says.
            if (auto applied = m_audio.apply(*volume, *muted, std::nullopt); !applied) {
                error = applied.error();
            }
        }
        if (error) {
            const QString text = QStringLiteral("could not restore audio: ") + error->description();
            m_published.recordFailure(text);
            m_warning = text;
            // Returns at once because the retry is already scheduled here, whatever the per-device
            // pass found.
            scheduleRetry();
            return;
        }
        Log::info(QStringLiteral("audio restored on the default output (volume ") +
                  text::describe(*volume) + QStringLiteral(", muted ") + boolText(*muted) +
                  QLatin1Char(')'));
        if (!m_journal.clearUndone(QStringLiteral("audio restored"), [](RuntimeState& journal) {
                journal.savedOutputVolume.reset();
                journal.savedMuted.reset();
            })) {
            retry = true;
        }
    }

    if (retry) {
        scheduleRetry();
        return;
    }
    // A clean pass stops any pending retry and withdraws the audio warning.
    m_retry.cancel();
    clearWarning();
}

void AudioRestore::scheduleRetry() {
    // At most one retry is pending, since the previous one is cancelled before the count is
    // checked. With kRetries at 10, ten scheduled retries that all fail end the chain, and only an
    // outside trigger starts it again.
    m_retry.cancel();
    if (m_retriesLeft < 1) {
        Log::error(
            QStringLiteral("audio: saved output volume still not checked or restored after ") +
            QString::number(kRetries) +
            QStringLiteral(" retries; any saved volume stays in the journal, and the next "
                           "device change, lid open, session end or launch tries again"));
        return;
    }
    --m_retriesLeft;
    m_retry.schedule(
        m_retryDelay,
        [this, guard = m_guard](runtime::CancellationToken token) -> QCoro::Task<void> {
            // The guard object may be gone, or the slot cancelled, by the time the delay runs out.
            if (!guard || token.isCancelled()) {
                co_return;
            }
            // The slot is released before the restore, which may itself schedule the next retry
            // into it.
            m_retry.release();
            Log::info(QStringLiteral("retrying the restore of saved output volume"));
            auto restoring = restoreOwed(QStringLiteral("audio retry"), true);
            const auto result = co_await restoring;
            // A refused transaction never reached restoreInJournal, so nothing scheduled a retry.
            // This one is scheduled here against the same budget.
            if (!guard || result) {
                co_return;
            }
            noteRefusal(result.error());
            scheduleRetry();
        });
}

// Only a busy lock or an unreadable journal become the warning; any other refusal leaves the
// warning as it is.
void AudioRestore::noteRefusal(const TransactionRefusal& refusal) {
    if (refusal.as<TransactionRefusal::LockBusy>() ||
        refusal.as<TransactionRefusal::JournalUnreadable>()) {
        m_warning = refusal.description();
    }
}

// lastError is cleared only while it still shows this object's warning, so a later, unrelated
// error stays visible.
void AudioRestore::clearWarning() {
    if (!m_warning) {
        return;
    }
    if (m_published.lastError() == m_warning) {
        m_published.setLastError(std::nullopt);
    }
    m_warning.reset();
}

QCoro::Task<TransactionRunner::Result<void>> AudioRestore::restoreOwed(QString reason,
                                                                       bool retrying) {
    // The body checks the guard because the transaction may start after the guard object is gone.
    auto restoring = m_runner.exclusive<void>(
        reason, std::nullopt,
        [this, guard = m_guard, reason, retrying](RecoveryLock::Held) -> QCoro::Task<void> {
            if (!guard) {
                co_return;
            }
            // Nothing is owed, so a warning left by an earlier failure is withdrawn.
            if (!holdsAudio(m_published.state())) {
                clearWarning();
                co_return;
            }
            // Skipping here still gives a successful result, so a retry chain ends here, and the
            // lid open restores later.
            if (lidCloseMayBeInEffect()) {
                Log::info(QStringLiteral("audio: ") + reason +
                          QStringLiteral(" while a lid close may be in effect; the saved volumes "
                                         "wait for the lid open"));
                co_return;
            }
            restoreInJournal(retrying);
        });
    co_return co_await restoring;
}

QCoro::Task<void> AudioRestore::outputDevicesChanged() {
    const QPointer<QObject> guard = m_guard;
    auto restoring = restoreOwed(QStringLiteral("output device change"), false);
    const auto result = co_await restoring;
    if (!guard || result) {
        co_return;
    }
    // A device change that could not restore starts a fresh series of retries.
    noteRefusal(result.error());
    // Resets the budget because no restoreInJournal ran with `retrying` false to do so.
    m_retriesLeft = kRetries;
    scheduleRetry();
}

bool AudioRestore::lidCloseMayBeInEffect() const {
    // Only a lid known to be open passes this check; an unknown lid state falls through and counts
    // as possibly closed.
    if (m_clamshell() == false) {
        return false;
    }
    if (m_published.session()) {
        return true;
    }
    // A session another run left on disk may still have the lid closed over it.
    const auto session = m_store.loadSession();
    // A store that cannot be read counts as a lid close in effect. A stored session counts only
    // while its end is still after the clock's now.
    if (!session) {
        return true;
    }
    return *session && (*session)->endsAt > m_clock.now();
}

QCoro::Task<void> AudioRestore::stopWaitingFor(SavedAudioOutput output) {
    auto stopping = m_runner.exclusive<void>(
        QStringLiteral("stop waiting for an output"), std::nullopt,
        [this, guard = m_guard, output](RecoveryLock::Held) -> QCoro::Task<void> {
            if (!guard) {
                co_return;
            }
            // Found by device, then compared as a whole value, since the menu item carries the
            // save it was built from.
            const std::vector<SavedAudioOutput>& saved = m_published.state().savedAudioOutputs;
            const auto entry =
                std::ranges::find(saved, output.deviceUID, &SavedAudioOutput::deviceUID);
            if (entry == saved.end()) {
                co_return;
            }
            const SavedAudioOutput found = *entry;
            const QString name = nameOf(found);
            const QString notDone =
                QStringLiteral("audio: stop waiting for ") + name + QStringLiteral(" not done: ");
            if (found != output) {
                Log::info(notDone + QStringLiteral("the menu item was for an earlier save, already "
                                                   "restored or dropped; the save from a later lid "
                                                   "close stays"));
                co_return;
            }
            // A device that can be read again keeps its entry, and the ordinary restore handles
            // it.
            const auto current = m_audio.read(output.deviceUID);
            if (current) {
                setNotConnected(output.deviceUID, false);
                Log::info(notDone + QStringLiteral("it is connected again, so its saved volume "
                                                   "stays and is restored as usual"));
                co_return;
            }
            // Only a device confirmed missing may have its save dropped; any other read error
            // keeps the entry.
            if (!current.error().as<AudioDeviceMissingError>()) {
                m_published.recordFailure(QStringLiteral("could not check whether ") + name +
                                          QStringLiteral(" is connected: ") +
                                          current.error().description() +
                                          QStringLiteral("; its saved volume stays"));
                co_return;
            }
            // Drops every entry of the device. The output's current mute is not touched.
            if (auto dropped = m_journal.write(removingOutputsOf(output.deviceUID)); !dropped) {
                m_published.recordFailure(QStringLiteral("could not drop the saved volume of ") +
                                          name + QStringLiteral(": ") +
                                          dropped.error().description());
                co_return;
            }
            setNotConnected(output.deviceUID, false);
            Log::info(QStringLiteral("audio: stopped waiting for ") + name +
                      QStringLiteral(" as asked; its saved volume ") +
                      text::describe(found.volume) + QStringLiteral(" and mute ") +
                      boolText(found.muted) + QStringLiteral(" are dropped, and it stays muted"));
        });
    co_await stopping;
}

} // namespace wyndlark
