#pragma once

#include "app/lid/DockerProbeError.h"
#include "app/lid/FreezeGroup.h"
#include "app/lid/Freezing.h"
#include "app/state/Config.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark {

// Whether Docker Desktop may be paused at lid close: only when the rule is on, Docker Desktop runs
// and no container runs in it, as the docker client reports through Docker Desktop's own socket.
// It changes nothing itself; every failed check counts as "busy" and leaves Docker alone. A value:
// copies share the borrowed freezer.
class DockerRule {
public:
    // The answer of one check, wrapped: true when no container runs.
    struct ProbeResult {
        std::expected<bool, DockerProbeError> idle;
    };
    using Probe = std::function<QCoro::Task<ProbeResult>()>;

    static constexpr const char* kDesktopBundleId = "com.docker.docker";
    static constexpr runtime::Seconds kCommandTimeout{5.0};

    DockerRule(Freezing& freezer, Probe probe);

    // The freeze group of Docker Desktop when the rule is on, it runs, and the first check finds
    // it idle; otherwise none. With the rule off nothing is looked at.
    [[nodiscard]] QCoro::Task<std::optional<FreezeGroup>> idleDockerGroup(Config config) const;
    // The second check, just before the stop signals: true only when it finds Docker idle.
    [[nodiscard]] QCoro::Task<bool> isStillIdle() const;

    // A check of the engine at `socketPath`, with the docker executable at `docker` or, when none
    // is given, the first of dockerCandidates() found executable at each call.
    [[nodiscard]] static Probe makeProbe(std::optional<QString> docker, QString socketPath);
    // makeProbe with the candidates and Docker Desktop's socket in the user's home folder.
    [[nodiscard]] static Probe liveProbe();
    // "unix://" + `socketPath` when the item there, not followed if it is a link, is a socket.
    [[nodiscard]] static std::expected<QString, DockerEndpointError>
    verifiedDesktopHost(const QString& socketPath);

    // Where the docker client is looked for, in order.
    [[nodiscard]] static QStringList dockerCandidates();
    // ~/.docker/run/docker.sock.
    [[nodiscard]] static QString desktopSocket();

private:
    Freezing* m_freezer;
    Probe m_probe;
};

} // namespace wyndlark
