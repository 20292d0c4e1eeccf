// wyndlark-island-peer: one island peer on the session bus, as the application makes it.
//
// Reads commands, one a line, from standard input:
//   update ALIVE PRIORITY [STARTED]   ALIVE 0 or 1; STARTED seconds since 1970
//   presenting 0|1
//   trailing POINTS
//   state                             writes the state line now
// and ends, announcing its end as an application does, at "quit" or the end of its input.
//
// Writes "ready KEY" once, then a state line whenever the ranking may have changed and after
// every command:
//   state role=leader|follower|inactive slot=N|none pill=POINTS others=KEY,KEY...
// with the others' keys sorted.

#include "app/ui/island/IslandPeers.h"
#include "runtime/Clock.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

using namespace wyndlark;

namespace {

QString roleName(ui::IslandRole role) {
    switch (role) {
    case ui::IslandRole::leader:
        return QStringLiteral("leader");
    case ui::IslandRole::follower:
        return QStringLiteral("follower");
    case ui::IslandRole::inactive:
        break;
    }
    return QStringLiteral("inactive");
}

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void printState(const ui::IslandCoordinator& coordinator) {
    QStringList keys = coordinator.others().keys();
    keys.sort();
    const std::optional<int> slot = coordinator.bubbleSlot();
    say(QStringLiteral("state role=%1 slot=%2 pill=%3 others=%4")
            .arg(roleName(coordinator.role()),
                 slot ? QString::number(*slot) : QStringLiteral("none"),
                 QString::number(coordinator.pillTrailing()), keys.join(QLatin1Char(','))));
}

// Carries out one command; false when the peer should end.
bool run(ui::IslandCoordinator& coordinator, const QStringList& words) {
    const QString command = words.value(0);
    if (command == QStringLiteral("update") && words.size() >= 3) {
        std::optional<runtime::WallTime> started;
        if (words.size() >= 4) {
            started = runtime::wallTime(words[3].toDouble());
        }
        coordinator.update(words[1] == QStringLiteral("1"), words[2].toLongLong(), started);
    } else if (command == QStringLiteral("presenting") && words.size() == 2) {
        coordinator.setPresenting(words[1] == QStringLiteral("1"));
    } else if (command == QStringLiteral("trailing") && words.size() == 2) {
        coordinator.setTrailing(words[1].toDouble());
    } else if (command == QStringLiteral("quit")) {
        return false;
    }
    printState(coordinator);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Outside a bundle the peer is known by its executable's name.
    if (!QDBusConnection::sessionBus().isConnected()) {
        say(QStringLiteral("error no session bus"));
        return 2;
    }
    ui::IslandPeers peers(runtime::Clock::live());
    ui::IslandCoordinator& coordinator = peers.coordinator();
    coordinator.setOnChange([&] { printState(coordinator); });

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype newline = 0;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline));
            pending.remove(0, newline + 1);
            if (!run(coordinator, line.split(QLatin1Char(' '), Qt::SkipEmptyParts))) {
                input.setEnabled(false);
                app.quit();
                return;
            }
        }
    });

    say(QStringLiteral("ready ") + coordinator.mine().key());
    return app.exec();
}
