#pragma once

#include <QString>
#include <QStringList>
#include <expected>

namespace wyndlark::platform {

// Docker Desktop on the simulated machine: an application (a small process tree registered in the
// workspace as "com.docker.docker") whose engine listens on a real Unix socket, by default in the
// user's home folder, and answers the docker stand-in with the ids of the running containers.
// The containers are kept in <root>/sim/docker/docker.json.
class DockerDesktop {
public:
    DockerDesktop() = delete;

    static constexpr const char* kBundleId = "com.docker.docker";
    static constexpr const char* kConcern = "docker";
    static constexpr const char* kDocument = "docker.json";
    // How the engine's answer starts when it cannot list its containers; the text follows.
    static constexpr const char* kErrorReply = "error: ";

    // ~/.docker/run/docker.sock.
    [[nodiscard]] static QString defaultSocketPath();

    // Starts Docker Desktop unless it runs, with `engine` as the command of its engine, and
    // waits until its socket is bound. Gives the application's pid.
    [[nodiscard]] static std::expected<qint32, QString>
    start(const QString& root, const QStringList& engine, const QString& socketPath);
    // Asks it to quit and waits a little for it to end.
    [[nodiscard]] static std::expected<void, QString> quit(const QString& root);
    // A container starts or stops; `id` is twelve lower-case hexadecimal digits.
    [[nodiscard]] static std::expected<void, QString> run(const QString& root, const QString& id);
    [[nodiscard]] static std::expected<void, QString> stop(const QString& root, const QString& id);
    // Fails with a text for people when they cannot be read.
    [[nodiscard]] static std::expected<QStringList, QString> containers(const QString& root);

    // Puts something other than the engine's socket at `socketPath`: a regular file, a symbolic
    // link (to the engine's socket, moved aside, when there is one), or nothing.
    [[nodiscard]] static std::expected<void, QString> replaceSocket(const QString& socketPath,
                                                                    const QString& kind);

    // The engine: binds `socketPath`, starts one helper process under it, and answers every
    // connection until SIGTERM or SIGINT; then removes its socket. Gives the exit status.
    static int serveEngine(const QString& root, const QString& socketPath);

    // "docker desktop running|paused|not running", "docker containers ...", "docker socket ...".
    // Fails when the workspace or the containers cannot be read.
    [[nodiscard]] static std::expected<QStringList, QString> describe(const QString& root,
                                                                      const QString& socketPath);
};

} // namespace wyndlark::platform
