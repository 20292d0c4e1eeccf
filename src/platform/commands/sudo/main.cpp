// The sudo stand-in: accepts exactly the command lines the program runs,
//   sudo -n <command> [arguments]        run it, if the rule allows it without a password
//   sudo -n -l <command> [arguments]     exit 0 when the rule allows it, 1 otherwise
// It never prompts. The rule is <root>/etc/sudoers.d/wyndlark and nothing else (see
// platform/SudoersPolicy.h for what of the format it reads). An allowed command is looked up
// under the platform root and replaces this process, keeping its standard input, so a recovery
// lock passed in that way stays held by the command. Nothing outside the platform root ever runs.

#include "platform/commands/StandIn.h"
#include "platform/machine/SudoersPolicy.h"
#include "runtime/posix/ErrnoText.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using wyndlark::platform::StandIn;
using wyndlark::platform::SudoersPolicy;

namespace {

int usage() {
    StandIn::err(QStringLiteral("usage: sudo -n [-l] command [arg ...]\n"));
    return 1;
}

int refuse() {
    StandIn::err(QStringLiteral("sudo: a password is required\n"));
    return 1;
}

QString userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The command's file inside the platform root, with links resolved; empty when it leads outside
// the root or is not an executable file.
QString insideRoot(const QString& root, const QString& command) {
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString resolved = QFileInfo(root + command).canonicalFilePath();
    if (realRoot.isEmpty() || resolved.isEmpty() || !resolved.startsWith(realRoot + u'/')) {
        return {};
    }
    const QFileInfo file(resolved);
    return file.isFile() && file.isExecutable() ? resolved : QString();
}

} // namespace

int main(int argc, char** argv) {
    StandIn sudo(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject fault;
    if (const auto status = sudo.beginInMachine(fault)) {
        return *status;
    }
    QStringList args = sudo.arguments();
    if (args.isEmpty() || args.takeFirst() != u"-n") {
        return usage();
    }
    const bool list = !args.isEmpty() && args.front() == u"-l";
    if (list) {
        args.removeFirst();
    }
    if (args.isEmpty() || !args.front().startsWith(u'/')) {
        return usage();
    }
    const QString command = args.takeFirst();

    const uid_t uid = ::getuid();
    const auto policy =
        SudoersPolicy::read(sudo.root() + QStringLiteral("/etc/sudoers.d/wyndlark"), uid);
    if (!policy) {
        StandIn::err(QStringLiteral("sudo: ") + policy.error() + u'\n');
        return refuse();
    }
    if (!policy->allowsWithoutPassword(userName(uid), uid, command, args)) {
        return refuse();
    }
    if (list) {
        StandIn::out((QStringList{command} + args).join(u' ') + u'\n');
        return 0;
    }

    const QString executable = insideRoot(sudo.root(), command);
    if (executable.isEmpty()) {
        StandIn::err(QStringLiteral("sudo: ") + command + QStringLiteral(": command not found\n"));
        return 1;
    }
    // What sudo keeps of the caller's environment, and no more.
    const QByteArray user = userName(uid).toLocal8Bit();
    std::vector<QByteArray> environment = {
        "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
        "SUDO_USER=" + user,
        "SUDO_UID=" + QByteArray::number(uid),
        "SUDO_GID=" + QByteArray::number(::getgid()),
        "SUDO_COMMAND=" + (QStringList{command} + args).join(u' ').toLocal8Bit(),
    };
    std::vector<QByteArray> arguments = {QFile::encodeName(command)};
    for (const QString& arg : args) {
        arguments.push_back(arg.toLocal8Bit());
    }
    std::vector<char*> argvOut;
    for (QByteArray& arg : arguments) {
        argvOut.push_back(arg.data());
    }
    argvOut.push_back(nullptr);
    std::vector<char*> envOut;
    for (QByteArray& variable : environment) {
        envOut.push_back(variable.data());
    }
    envOut.push_back(nullptr);
    const QByteArray path = QFile::encodeName(executable);
    ::execve(path.constData(), argvOut.data(), envOut.data());
    StandIn::err(QStringLiteral("sudo: unable to execute ") + command + QStringLiteral(": ") +
                 wyndlark::runtime::posix::errnoText(errno) + u'\n');
    return 1;
}
