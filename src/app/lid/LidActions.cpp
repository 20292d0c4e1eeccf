/*
 * Carries out an active session's lid actions on the main thread. At close, it journals the
 * current display, keyboard and audio levels before darkening and muting, then freezes the planned
 * groups one by one, checks the Docker rule, and finally pauses the session countdown. At open, it
 * runs the session's undo and resumes the countdown. A Sequence ties one close to its session,
 * lid-event number, end ticket and cancel token, and stillCurrent re-checks it after every await.
 * Each freeze journals an intent without identity before any signal, then replaces it with the
 * confirmed entries.
 */
#include "app/lid/LidActions.h"

#include "app/state/FrozenProcess.h"
#include "app/state/SavedAudioOutput.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Text.h"

#include <QSet>
#include <QStringList>
#include <QUuid>
#include <algorithm>

namespace wyndlark {
namespace {

QString level(float value) {
    return text::describe(value);
}

QString count(std::size_t n) {
    return QString::number(n);
}

} // namespace

LidActions::LidActions(std::weak_ptr<LidSession> session, Freezing& freezer, DockerRule docker,
                       AudioControlling& audio, DisplayDimming& display,
                       KeyboardBacklighting& keyboard, BrightnessSampler* sampler)
    : m_session(std::move(session))
    , m_freezer(freezer)
    , m_docker(std::move(docker))
    , m_audio(audio)
    , m_display(display)
    , m_keyboard(keyboard)
    , m_sampler(sampler) {}

// Every lid open or close increments the counter. A sequence started at event 3 goes stale as soon
// as a later change makes it 4.
int LidActions::noteLidChange() {
    runtime::assertMainThread();
    ++m_lidEvents;
    if (m_interruptProbe) {
        // A copy: the handler may be replaced while it runs.
        const auto interrupt = m_interruptProbe;
        // A set probe runs on every lid change, opens included.
        interrupt();
    }
    return m_lidEvents;
}

// A sequence is current only if four things hold: the session is still active, its end ticket has
// not changed since the close captured it, no newer lid event has arrived, and the token has not
// been cancelled.
bool LidActions::stillCurrent(const Sequence& sequence) const {
    return sequence.session->isActive() && sequence.session->endTicket() == sequence.endTicket &&
           m_lidEvents == sequence.event && !sequence.cancel.isCancelled();
}

QCoro::Task<void> LidActions::onClose(std::optional<int> event, runtime::CancellationToken cancel) {
    runtime::assertMainThread();
    // A caller that counted the event already passes its number; otherwise this close counts
    // itself.
    const int number = event ? *event : noteLidChange();
    const std::shared_ptr<LidSession> session = m_session.lock();
    if (!session || !session->isActive() || cancel.isCancelled()) {
        Log::info(QStringLiteral("lid closed: no session, nothing to do"));
        co_return;
    }
    // The guard goes null when m_lifetime is destroyed. The transaction body checks it before
    // touching this object.
    const QPointer<QObject> guard(&m_lifetime);
    auto transaction = session->lidTransaction(
        QStringLiteral("lid close"), [this, guard, session, number, cancel] {
            return closeIfAlive(guard, this, Sequence{session, number, 0, cancel});
        });
    // A refusal means the transaction body never ran, so no close action happened.
    const std::optional<TransactionRefusal> refusal = co_await transaction;
    if (refusal) {
        Log::error(QStringLiteral("lid close actions skipped: recovery lock busy"));
    }
}

// Static, taking `self` beside the guard, so a transaction that starts after this object has died
// returns without dereferencing it.
QCoro::Task<void> LidActions::closeIfAlive(QPointer<QObject> guard, LidActions* self,
                                           Sequence sequence) {
    // Nothing is touched through `self` unless the guard still points at m_lifetime.
    if (!alive(guard)) {
        co_return;
    }
    auto closing = self->closeSequence(std::move(sequence));
    co_await closing;
}

QCoro::Task<void> LidActions::closeSequence(Sequence sequence) {
    LidSession& session = *sequence.session;
    if (!session.isActive() || sequence.cancel.isCancelled()) {
        co_return;
    }
    // The lid opened, or closed again, after this close was counted. Acting now would darken and
    // freeze with the lid open.
    if (m_lidEvents != sequence.event) {
        Log::info(
            QStringLiteral("lid close actions skipped: the lid opened again before they ran"));
        co_return;
    }
    const QPointer<QObject> guard(&m_lifetime);
    // Captured only here, when the actions begin. A session ending or restarting after this point
    // makes stillCurrent false.
    sequence.endTicket = session.endTicket();
    // One copy of the config governs the whole sequence, even if the session's config changes
    // while it awaits.
    const Config config = session.config();

    // Back to back, with nothing awaited: the display goes dark and the sound off together.
    if (config.darkenDisplayOnLidClose) {
        darkenSavingCurrent(session);
    }
    if (config.muteOnLidClose) {
        muteSavingCurrent(session);
    }

    // Planned once, before any freeze. Each group is then awaited in order, and the sequence is
    // re-checked before the next one, so a lid open stops the rest.
    const std::vector<FreezeGroup> groups = m_freezer.lidCloseGroups(config);
    for (const FreezeGroup& group : groups) {
        if (!alive(guard) || !stillCurrent(sequence)) {
            co_return;
        }
        auto freezing = freeze(group, false, sequence.session, nullptr);
        co_await freezing;
    }
    if (!alive(guard) || !stillCurrent(sequence)) {
        co_return;
    }

    // Copied so the background check captures its own DockerRule, not this object.
    const DockerRule docker = m_docker;
    auto firstCheck = untilNextLidEvent<std::optional<FreezeGroup>>(
        sequence.event, [docker, config] { return docker.idleDockerGroup(config); });
    // The outer optional is empty when the wait yields no result. The inner one is empty when no
    // idle Docker group was found.
    const std::optional<std::optional<FreezeGroup>> found = co_await firstCheck;
    if (!alive(guard)) {
        co_return;
    }
    if (!stillCurrent(sequence)) {
        if (m_lidEvents != sequence.event) {
            Log::info(QStringLiteral(
                "docker rule: lid opened during the first check, Docker left alone"));
        }
        co_return;
    }
    // Docker is frozen with a second idleness check run after the intent is journaled and before
    // the signal.
    if (found && *found) {
        auto freezing = freeze(**found, true, sequence.session,
                               [this, sequence] { return secondDockerCheck(sequence); });
        co_await freezing;
        if (!alive(guard)) {
            co_return;
        }
    }
    // Paused only if nothing made the sequence stale. onOpen resumes the countdown whatever
    // happened here.
    if (stillCurrent(sequence)) {
        session.pauseCountdown();
    }
}

// Returns true only when the sequence is still current and the check reported idle. A missing
// result counts as not idle.
QCoro::Task<bool> LidActions::secondDockerCheck(Sequence sequence) {
    const QPointer<QObject> guard(&m_lifetime);
    const DockerRule docker = m_docker;
    auto check = untilNextLidEvent<bool>(sequence.event, [docker] { return docker.isStillIdle(); });
    const std::optional<bool> idle = co_await check;
    if (!alive(guard)) {
        co_return false;
    }
    if (stillCurrent(sequence)) {
        co_return idle.value_or(false);
    }
    // With the event number unchanged, the sequence went stale some other way: the session ended,
    // its ticket changed, or the token was cancelled.
    Log::info(
        m_lidEvents == sequence.event
            ? QStringLiteral(
                  "docker rule: session ending during the second check, Docker left alone")
            : QStringLiteral("docker rule: lid opened during the second check, Docker left alone"));
    co_return false;
}

// Unlike close, open counts no lid event here and uses no Sequence. It only needs an active
// session.
QCoro::Task<void> LidActions::onOpen(runtime::CancellationToken cancel) {
    runtime::assertMainThread();
    const std::shared_ptr<LidSession> session = m_session.lock();
    if (!session || !session->isActive() || cancel.isCancelled()) {
        Log::info(QStringLiteral("lid opened: no session, nothing to do"));
        co_return;
    }
    // The session's undo runs as the "lid open" transaction and reports its own refusal.
    auto undoing = session->undoLidActions();
    co_await undoing;
    // Whether or not the undo ran: the countdown never stays frozen with the lid open.
    if (session->isActive() && !cancel.isCancelled()) {
        session->resumeCountdown();
    }
}

// Order matters: requestDisplaySleep reads the journal that the two darken steps have just
// written.
void LidActions::darkenSavingCurrent(LidSession& session) {
    darkenDisplay(session);
    darkenKeyboard(session);
    requestDisplaySleep(session);
}

// The level to journal comes from, in order of preference: the last open-lid sample, the level
// restored under our own low power mode, then the current reading. A doubt about the reading is
// noted only when none of the earlier sources exists.
void LidActions::darkenDisplay(LidSession& session) {
    const auto read = m_display.readBrightness();
    if (!read) {
        Log::error(QStringLiteral("display darken on lid close skipped: ") +
                   read.error().description());
        return;
    }
    const float current = *read;
    const RuntimeState view = session.journalView();
    // The level kept after a refused restore, still undecided: an earlier open could not tell
    // whether the user or the system had changed the display.
    const bool kept = view.displayRestoreRefused && view.savedDisplayBrightness.has_value();
    // Used only in the log line for the kept-and-doubtful case.
    const float keptLevel = view.savedDisplayBrightness.value_or(0.0f);

    // The sampler may be absent (nullptr), or may have no sample yet. Either way, `sample` stays
    // empty.
    float value = current;
    std::optional<QString> doubt;
    const std::optional<float> sample =
        m_sampler && m_sampler->last() ? m_sampler->last()->display : std::nullopt;
    if (sample) {
        // A level the user chose with the lid open beats any reading at the close.
        value = *sample;
        if (*sample != current) {
            Log::info("display brightness reads " + level(current) +
                      " at the close; journaling the last open-lid sample " + level(*sample));
        }
    } else if (view.lowPowerSetByUs) {
        if (view.displayRestoredUnderLowPower) {
            value = *view.displayRestoredUnderLowPower;
            Log::info("display brightness reads " + level(current) +
                      " at the close under our low power mode with no sample; journaling the "
                      "value restored under it, " +
                      level(value));
        } else {
            doubt = QStringLiteral("under our low power mode, which rescales it");
        }
    } else {
        // Without a sampler, a display reported asleep is the only sign of a suspect reading.
        const bool suspect = m_sampler ? m_sampler->displayReadingSuspect() : m_display.isAsleep();
        if (suspect) {
            doubt = QStringLiteral("while dimmed or asleep");
            // When a kept level exists, the later kept-and-doubt branch logs instead.
            if (!kept) {
                Log::info(QStringLiteral("display brightness read while dimmed or asleep and no "
                                         "trusted sample; restoring that value on open"));
            }
        } else if (auto keptDoubt = session.keptDisplayReadDoubt()) {
            // A doubt the session kept from an earlier read carries over to this close.
            doubt = std::move(keptDoubt);
        } else if (current == 0.0f && view.displayRestoreRefused && view.savedDisplayBrightness &&
                   view.keptDisplayReadLit &&
                   *view.savedDisplayBrightness == *view.keptDisplayReadLit) {
            // This matches a close whose reading of 0 equals nothing trusted: an earlier refused
            // restore kept a lit level, and the kept lit read equals it.
            doubt = QStringLiteral("with no sample, where auto-brightness under the closing lid "
                                   "may have pulled it down");
        }
    }

    // A doubtful reading never overwrites an undecided kept level. The display stays lit, so the
    // next open can read it again.
    if (kept && doubt) {
        Log::info("display brightness reads " + level(current) + " at the close " + *doubt +
                  "; the value kept after a refused restore, " + level(keptLevel) +
                  ", stays journaled and undecided, and the display is not darkened, so the open "
                  "reads it again");
        return;
    }

    // The write is all-or-nothing: if it fails, nothing is darkened, so the display is never dark
    // without a saved level to restore.
    const auto journaled = session.journal([value](RuntimeState& journal) {
        // A level journaled at an earlier close and never refused is the one from before the
        // session changed anything: it stays.
        const bool keptLit = journal.keptDisplayReadLit.has_value() &&
                             journal.keptDisplayReadLit == journal.savedDisplayBrightness;
        // Replaced only when nothing is saved yet, or after a refused restore when the new level
        // is lit or the saved one was a kept lit read. Example: saved 0.6 was refused. A value of
        // 0.4 replaces it, but a value of 0 leaves 0.6 unless keptLit holds.
        if (!journal.savedDisplayBrightness ||
            (journal.displayRestoreRefused && (value > 0 || keptLit))) {
            journal.savedDisplayBrightness = value;
        }
        journal.displayRestoreRefused = false;
    });
    if (!journaled) {
        Log::error(QStringLiteral("display darken on lid close skipped: ") +
                   journaled.error().description());
        return;
    }
    // Set to 0 only after the level is journaled, so the open has a value to restore.
    const auto darkened = m_display.setBrightness(0.0f);
    if (!darkened) {
        Log::error(QStringLiteral("display darken failed: ") + darkened.error().description());
        return;
    }
    // Logs the candidate level. The journal may have kept an older one.
    Log::info("display darkened (was brightness " + level(value) + ")");
}

// Same journal-then-darken order as the display, with a simpler overwrite rule and no kept-doubt
// case.
void LidActions::darkenKeyboard(LidSession& session) {
    const auto read = m_keyboard.readBrightness();
    if (!read) {
        Log::error(QStringLiteral("keyboard backlight on lid close skipped: ") +
                   read.error().description());
        return;
    }
    // The read gives an error, no backlight (empty), or a level.
    if (!*read) {
        Log::info(QStringLiteral("no built-in keyboard backlight; skipped"));
        return;
    }
    const float current = **read;
    const bool suspect =
        m_sampler ? m_sampler->keyboardReadingSuspect() : m_keyboard.isSuppressedOrDimmed();
    float value = current;
    // A suspect reading is trusted only through a sample. Without one, nothing is journaled or
    // changed.
    if (suspect) {
        const std::optional<float> sample =
            m_sampler && m_sampler->last() ? m_sampler->last()->keyboard : std::nullopt;
        if (!sample) {
            Log::info(QStringLiteral("keyboard backlight suppressed by display sleep and no "
                                     "trusted sample; leaving it to macOS"));
            return;
        }
        value = *sample;
        Log::info("keyboard backlight read while suppressed or dimmed (" + level(current) +
                  "); journaling the last trusted sample " + level(value));
    }

    const auto journaled = session.journal([value](RuntimeState& journal) {
        // Replaced only if nothing is saved, or after a refused restore with a lit value. Example:
        // saved 0.5 refused, and the value is 0: 0.5 stays.
        if (!journal.savedKeyboardBrightness || (journal.keyboardRestoreRefused && value > 0)) {
            journal.savedKeyboardBrightness = value;
        }
        journal.keyboardRestoreRefused = false;
    });
    if (!journaled) {
        Log::error(QStringLiteral("keyboard backlight on lid close skipped: ") +
                   journaled.error().description());
        return;
    }
    const auto darkened = m_keyboard.setBrightness(0.0f);
    if (!darkened) {
        Log::error(QStringLiteral("keyboard backlight off failed: ") +
                   darkened.error().description());
        return;
    }
    Log::info("keyboard backlight off (was brightness " + level(value) + ")");
}

void LidActions::requestDisplaySleep(LidSession& session) {
    const RuntimeState view = session.journalView();
    // Checks the journal as it stands after both darken steps, including levels saved at earlier
    // closes.
    if (!view.savedDisplayBrightness && !view.savedKeyboardBrightness) {
        // A display put to sleep with nothing to restore would stay dark after the open.
        Log::info(QStringLiteral("display sleep not requested: no display or keyboard brightness "
                                 "is journaled, so nothing would wake the display on open"));
        return;
    }
    const auto slept = m_display.requestSleep();
    if (!slept) {
        Log::info(QStringLiteral("display sleep request failed: ") + slept.error().description());
        return;
    }
    Log::info(QStringLiteral("display sleep requested"));
}

// Journals the output's state once per device before muting, so the open restores the state from
// before the session first touched it.
void LidActions::muteSavingCurrent(LidSession& session) {
    const QString failed = QStringLiteral("mute on lid close failed: ");
    const auto read = m_audio.read();
    if (!read) {
        Log::error(failed + read.error().description());
        return;
    }
    const AudioOutput output = *read;
    const auto journaled = session.journal([output](RuntimeState& journal) {
        // The first saved state of a device is the one from before the session touched it.
        const bool saved =
            std::ranges::any_of(journal.savedAudioOutputs, [&](const SavedAudioOutput& entry) {
                return entry.deviceUID == output.deviceUID;
            });
        // A device already saved keeps its first entry. A repeated close adds no duplicate.
        if (!saved) {
            SavedAudioOutput entry;
            entry.deviceUID = output.deviceUID;
            entry.name = output.name;
            entry.volume = output.volume;
            entry.muted = output.muted;
            // Each saved entry gets a fresh identifier: an uppercase UUID without braces.
            entry.saveID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            journal.savedAudioOutputs.push_back(std::move(entry));
        }
    });
    if (!journaled) {
        Log::error(failed + journaled.error().description());
        return;
    }
    // Also when it already was: the user may have unmuted it since the entry was saved.
    const auto muted = m_audio.mute(output.deviceUID);
    if (!muted) {
        Log::error(failed + muted.error().description());
        return;
    }
    Log::info("muted " + output.deviceUID + " (was volume " + level(output.volume) + ", muted " +
              (output.muted ? QStringLiteral("true") : QStringLiteral("false")) + ")");
}

// Journals an intent, runs the optional check, signals, then confirms exactly the stopped pids in
// the journal. If the confirming write fails, it cancels those stops.
QCoro::Task<void> LidActions::freeze(FreezeGroup group, bool docker,
                                     std::shared_ptr<LidSession> session,
                                     BeforeSignal beforeSignal) {
    const QPointer<QObject> guard(&m_lifetime);
    // From the published journal: an intent still owed to it is not a freeze that happened.
    QSet<qint32> known;
    // Pids already journaled, frozen by an earlier group or close, are skipped, so no pid is
    // stopped or journaled twice.
    for (const FrozenProcess& entry : session->publishedJournal().frozenProcesses) {
        known.insert(entry.pid);
    }
    std::vector<FrozenProcess> entries;
    for (const qint32 pid : group.pids) {
        if (known.contains(pid)) {
            continue;
        }
        // A pid with no recorded start identity cannot be proven later, so it is never stopped.
        const auto identity = group.identities.find(pid);
        if (identity == group.identities.end()) {
            Log::error("freeze: no start identity for pid " + QString::number(pid) + " of " +
                       group.name + "; left running");
            continue;
        }
        entries.push_back(FrozenProcess{pid, identity->second});
    }
    // With nothing new to stop, there is no journal write and no signal. Docker's flag is left as
    // it was.
    if (entries.empty()) {
        co_return;
    }
    QSet<qint32> entryPids;
    for (const FrozenProcess& entry : entries) {
        entryPids.insert(entry.pid);
    }
    // Only the freeze that turns dockerFrozen on may turn it off again on a refusal or an undo.
    const bool setsDocker = docker && !session->journalView().dockerFrozen;

    // The intent, without identity: never resumed on its own, only reported, until confirmed.
    const auto intent = session->journal([&entries, docker](RuntimeState& journal) {
        for (const FrozenProcess& entry : entries) {
            journal.frozenProcesses.push_back(FrozenProcess{entry.pid, std::nullopt});
        }
        if (docker) {
            journal.dockerFrozen = true;
        }
    });
    // If the intent cannot be written, nothing has been signalled yet, so every pid stays running.
    if (!intent) {
        session->recordFailure("lid close: could not journal the freeze of " + group.name + " (" +
                               group.bundleId + "): " + intent.error().description() + "; its " +
                               count(entries.size()) + " pid(s) were left running");
        co_return;
    }
    // Removes every journal entry for these pids, the intent ones included, before the confirmed
    // ones are written back.
    const auto dropEntries = [entryPids](RuntimeState& journal) {
        std::erase_if(journal.frozenProcesses,
                      [&](const FrozenProcess& entry) { return entryPids.contains(entry.pid); });
    };

    if (beforeSignal) {
        auto checking = beforeSignal();
        // Awaited with the intent already journaled, so a stop during this wait still leaves a
        // record. The guard is re-checked after the await.
        const bool go = co_await checking;
        if (!alive(guard)) {
            co_return;
        }
        // The check refused, so the intent entries are dropped, along with the Docker flag if this
        // freeze set it.
        if (!go) {
            const auto dropped =
                session->journal([&dropEntries, setsDocker](RuntimeState& journal) {
                    dropEntries(journal);
                    if (setsDocker) {
                        journal.dockerFrozen = false;
                    }
                });
            if (!dropped) {
                Log::error("could not drop the unsignaled entries of " + group.bundleId +
                           " from the journal: " + dropped.error().description() + "; " +
                           count(entries.size()) + " pid(s) stay journaled without identity");
            }
            Log::info(group.name + " left running: the check before the signal said no");
            co_return;
        }
    }

    // Only entries that the report lists as stopped are confirmed. Skipped pids lose their intent
    // entry in the write below.
    const SuspendReport report = m_freezer.control().suspend(entries, group.expectedParents);
    std::vector<FrozenProcess> confirmed;
    for (const FrozenProcess& entry : entries) {
        if (std::ranges::find(report.stopped, entry.pid) != report.stopped.end()) {
            confirmed.push_back(entry);
        }
    }
    const auto confirming =
        session->journal([&dropEntries, &confirmed, docker](RuntimeState& journal) {
            dropEntries(journal);
            journal.frozenProcesses.insert(journal.frozenProcesses.end(), confirmed.begin(),
                                           confirmed.end());
            // A Docker freeze that stopped nothing clears the flag.
            if (docker && confirmed.empty()) {
                journal.dockerFrozen = false;
            }
        });
    // Identities are journaled only now, after the stop, so a pid is resumed later only if it was
    // journaled as stopped.
    if (confirming) {
        Log::info("froze " + group.name + " (" + count(report.stopped.size()) + " pid(s), " +
                  count(report.skipped.size()) + " skipped)");
        co_return;
    }

    // Unconfirmed stops must not outlive the failed write: cancel the ones that can be proven.
    const ResumeReport undone = m_freezer.control().cancelStops(confirmed);
    // Failed, unverifiable and unobserved cancellations all count as possibly still stopped.
    std::vector<qint32> stillStopped;
    stillStopped.insert(stillStopped.end(), undone.failed.begin(), undone.failed.end());
    stillStopped.insert(stillStopped.end(), undone.unverifiable.begin(), undone.unverifiable.end());
    stillStopped.insert(stillStopped.end(), undone.unobserved.begin(), undone.unobserved.end());
    UndoneFreeze clear;
    // Pids never stopped and pids resumed here both go to the session to be cleared from the
    // journal.
    for (const FrozenProcess& entry : entries) {
        if (std::ranges::find(stillStopped, entry.pid) == stillStopped.end()) {
            clear.pids.insert(entry.pid);
        }
    }
    // The Docker flag is cleared only if this freeze set it and no pid may still be stopped.
    clear.docker = setsDocker && stillStopped.empty();
    session->clearUndoneFreeze(clear);
    QString tail;
    if (stillStopped.empty()) {
        tail = "so this freeze of " + group.name + " is undone";
    } else {
        QStringList pids;
        for (const qint32 pid : stillStopped) {
            pids << QString::number(pid);
        }
        tail = "and pid(s) " + pids.join(QStringLiteral(", ")) +
               " may still be stopped; they stay journaled without identity, so Wyndlark will "
               "not resume them, and lid open reports the ones still stopped";
    }
    // The failure is recorded in the session, together with how many of the just-stopped pids were
    // resumed.
    session->recordFailure("lid close: could not confirm the freeze of " + group.name + " (" +
                           group.bundleId +
                           ") in the journal: " + confirming.error().description() + "; resumed " +
                           count(undone.resumed.size()) + " of the " + count(confirmed.size()) +
                           " pid(s) it had just stopped, " + tail);
}

} // namespace wyndlark
