// The tmux shim: the machine's tmux is the real one, kept apart from the user's own. The shim
// records the run, plays any injected fault, and then replaces itself with the host's tmux with
// no configuration file (-f /dev/null), its sockets under <root>/tmp (so -L names stay inside the
// machine), and TMUX unset (a run from inside the user's tmux must not reach the user's server).
// Removing the shim stands for tmux not being installed.

#include "platform/commands/StandIn.h"
#include "runtime/posix/ErrnoText.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using wyndlark::platform::StandIn;

namespace {

// The host's tmux, never one inside a machine.
QByteArray hostTmux() {
    for (const char* candidate : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
        if (::access(candidate, X_OK) == 0) {
            return QByteArray(candidate);
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    const QByteArray tmux = hostTmux();
    if (tmux.isEmpty()) {
        StandIn::err(QStringLiteral("tmux: the host has no tmux to run\n"));
        return 127;
    }
    const QString sockets = command.root() + QStringLiteral("/tmp");
    if (!QDir().mkpath(sockets) ||
        !QFile::setPermissions(sockets, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        StandIn::err(QStringLiteral("tmux: cannot make ") + sockets + QStringLiteral("\n"));
        return 1;
    }
    ::unsetenv("TMUX");
    ::setenv("TMUX_TMPDIR", QFile::encodeName(sockets).constData(), 1);

    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(tmux.constData()));
    arguments.push_back(const_cast<char*>("-f"));
    arguments.push_back(const_cast<char*>("/dev/null"));
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    ::execv(tmux.constData(), arguments.data());
    StandIn::err(QStringLiteral("tmux: cannot run %1: %2\n")
                     .arg(QString::fromUtf8(tmux), wyndlark::runtime::posix::errnoText(errno)));
    return 127;
}
