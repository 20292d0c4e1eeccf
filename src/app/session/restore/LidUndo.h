#pragma once

#include "app/devices/DisplayDimming.h"
#include "app/devices/KeyboardBacklighting.h"
#include "app/process/ProcessSignaling.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/PublishedState.h"
#include "app/session/restore/AudioRestore.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/session/restore/KeptBrightnessRecheck.h"
#include "app/session/transactions/TransactionRunner.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace wyndlark {

// Undoes what the lid-close actions did, from the journal, whoever asks (the lid opening, the end
// of a session, the launch): resumes the stopped processes proven to be the ones stopped, restores
// the audio outputs and the brightness, clears what it undid, and reports once: one failure text
// for everything that went wrong, one line for everything that waits. Main thread.
class LidUndo {
public:
    LidUndo(QObject& guard, PublishedState& published, Journal& journal, TransactionRunner& runner,
            ProcessSignaling& processControl, DisplayDimming& display,
            KeyboardBacklighting& keyboard, BrightnessRestore& brightness, AudioRestore& audio,
            KeptBrightnessRecheck& recheck);

    // The lid opened during a session: runs the undo as the "lid open" transaction, which owes
    // the lid event when a privileged command still holds the lock.
    [[nodiscard]] QCoro::Task<void> undoLidActions();
    // The undo itself, inside a transaction.
    void undoInJournal();

private:
    // Resumes the journaled processes and adds what could not be resumed to `errors`.
    void resumeFrozen(QStringList& errors);

    QPointer<QObject> m_guard;
    PublishedState& m_published;
    Journal& m_journal;
    TransactionRunner& m_runner;
    ProcessSignaling& m_processControl;
    DisplayDimming& m_display;
    KeyboardBacklighting& m_keyboard;
    BrightnessRestore& m_brightness;
    AudioRestore& m_audio;
    KeptBrightnessRecheck& m_recheck;
};

} // namespace wyndlark
