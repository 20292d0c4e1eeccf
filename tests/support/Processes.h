#pragma once

#include "app/process/SignalProcessControl.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace wyndlark::testkit {

// Whether the process table shows the pid stopped (by SIGSTOP or a debugger).
inline bool isStopped(qint64 pid) {
    const ProcessLookup lookup = SignalProcessControl::processTableState(static_cast<qint32>(pid));
    return lookup.state() && lookup.state()->stopped;
}

// Whether the pid names a process that has not exited (a zombie has).
inline bool isAlive(qint64 pid) {
    return SignalProcessControl::processTableState(static_cast<qint32>(pid)).state() != nullptr;
}

// Whether the process ignores `signal` now, as its status in /proc shows.
inline bool ignoresSignal(qint64 pid, int signal) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("SigIgn:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (quint64{1} << (signal - 1))) != 0;
        }
    }
    return false;
}

// The process's arguments as the kernel keeps them (/proc/<pid>/cmdline); empty once it is gone.
inline QStringList commandLineOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.readAll();
    bytes.chop(1);
    QStringList words;
    for (const QByteArray& word : bytes.split('\0')) {
        words << QString::fromUtf8(word);
    }
    return words;
}

} // namespace wyndlark::testkit
