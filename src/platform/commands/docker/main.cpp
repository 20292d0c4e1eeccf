// The docker stand-in: accepts exactly the command line the program runs,
//   docker --host unix://PATH ps -q
// asks the engine listening on PATH for its running containers and prints their ids, one per
// line, as the real client does; with no engine there, or an engine that cannot list them, it
// prints the real client's error.

#include "platform/commands/StandIn.h"
#include "platform/machine/DockerDesktop.h"
#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <QJsonObject>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using wyndlark::UniqueFd;
using wyndlark::platform::StandIn;

namespace {

UniqueFd connectTo(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return {};
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid()) {
        return {};
    }
    int result = -1;
    do {
        result =
            ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? std::move(socket) : UniqueFd();
}

} // namespace

int main(int argc, char** argv) {
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    const QStringList& args = command.arguments();
    const QString scheme = QStringLiteral("unix://");
    if (args.size() != 4 || args.at(0) != u"--host" || !args.at(1).startsWith(scheme) ||
        args.at(2) != u"ps" || args.at(3) != u"-q") {
        StandIn::err(QStringLiteral("docker: this stand-in accepts only: docker --host "
                                    "unix://PATH ps -q\n"));
        return 125;
    }
    const QString host = args.at(1);
    const UniqueFd engine = connectTo(QFile::encodeName(host.mid(scheme.size())));
    if (!engine.isValid()) {
        StandIn::err(QStringLiteral("Cannot connect to the Docker daemon at ") + host +
                     QStringLiteral(". Is the docker daemon running?\n"));
        return 1;
    }
    const char request[] = "ps -q\n";
    if (::send(engine.get(), request, sizeof request - 1, MSG_NOSIGNAL) < 0) {
        StandIn::err(QStringLiteral("Cannot connect to the Docker daemon at ") + host +
                     QStringLiteral(". Is the docker daemon running?\n"));
        return 1;
    }
    // An engine that is paused never answers: the client waits, as the real one does.
    QByteArray reply;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(engine.get(), buffer.data(), buffer.size());
        if (n > 0) {
            reply.append(buffer.data(), n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    const QByteArray failure(wyndlark::platform::DockerDesktop::kErrorReply);
    if (reply.startsWith(failure)) {
        StandIn::err(QStringLiteral("Error response from daemon: ") +
                     QString::fromUtf8(reply.mid(failure.size())));
        return 1;
    }
    StandIn::out(QString::fromUtf8(reply));
    return 0;
}
