/*
 * Builds path readings from the Wi-Fi state and the network concern's path.json and passes them to
 * a callback. start watches both concern folders; each change re-reads everything and delivers
 * only a reading that differs from the last one delivered, and a queued first delivery is always
 * sent. cancel stops the watchers and sets the flag that deliver checks, which also drops
 * deliveries already queued.
 */
#include "platform/NetworkPathMonitor.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"
#include "platform/WiFiState.h"

#include <QJsonObject>
#include <QMetaObject>

namespace wyndlark::platform {

namespace {

const QString kPathDocument = QStringLiteral("path.json");

SimState networkState(const QString& root) {
    return SimState(QStringLiteral("network"), root);
}

} // namespace

NetworkPathMonitor::NetworkPathMonitor(std::function<void(bool satisfied)> onUpdate,
                                       Interface required, QString root)
    : NetworkPathMonitor(
          [onUpdate = std::move(onUpdate)](const Path& path) { onUpdate(path.satisfied); },
          required, std::move(root)) {}

NetworkPathMonitor::NetworkPathMonitor(std::function<void(const Path&)> onPath, Interface required,
                                       QString root)
    : m_onPath(std::move(onPath))
    , m_required(required)
    , m_root(root.isEmpty() ? platform::root() : std::move(root)) {}

NetworkPathMonitor::~NetworkPathMonitor() = default;

QString NetworkPathMonitor::folder(const QString& root) {
    return networkState(root).folder();
}

std::expected<bool, QString> NetworkPathMonitor::isWiredUp(const QString& root) {
    const auto stored = networkState(root).read(kPathDocument);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    // With no stored document the link is up, and a document without a boolean "wired" counts as
    // up too; only an explicit false is down.
    return !*stored || (*stored)->value(QStringLiteral("wired")).toBool(true);
}

bool NetworkPathMonitor::isSatisfied(const QString& root, Interface required) {
    const auto wifi = WiFiState::read(root);
    const bool associated = wifi && wifi->isAssociated();
    // Example: Wi-Fi not associated and wired link up gives true for any and false for wifi; a
    // path.json read error counts as down.
    return required == Interface::wifi ? associated : associated || isWiredUp(root).value_or(false);
}

NetworkPathMonitor::Reading NetworkPathMonitor::read() const {
    const auto wifi = WiFiState::read(m_root);
    const bool associated = wifi && wifi->isAssociated();
    const QString network = associated ? *wifi->current : QString();
    const WiFiState::Network* joined = associated ? wifi->network(network) : nullptr;
    // A current network that the Wi-Fi state does not list counts as not expensive.
    const Reading overWiFi{associated, joined != nullptr && joined->expensive, network};
    if (m_required == Interface::wifi) {
        return overWiFi;
    }
    // For any interface an up wired link wins, even over associated Wi-Fi, and is never expensive.
    if (isWiredUp(m_root).value_or(false)) {
        return Reading{true, false, QStringLiteral("wired")};
    }
    return overWiFi;
}

void NetworkPathMonitor::start() {
    if (m_started || m_cancelled) {
        return;
    }
    m_started = true;
    // Both folders, not the files: a file replaced by a rename loses its watch.
    m_wifi = std::make_unique<SimStateWatcher>(WiFiState::store(m_root));
    m_network = std::make_unique<SimStateWatcher>(networkState(m_root));
    for (SimStateWatcher* watcher : {m_wifi.get(), m_network.get()}) {
        connect(watcher, &SimStateWatcher::changed, this, [this] { deliver(false); });
        (void)watcher->start();
    }
    // Queued so the first report comes from the event loop after start returns; always=true sends
    // it even when a watcher change has already delivered the same reading.
    QMetaObject::invokeMethod(
        this, [this] { deliver(true); }, Qt::QueuedConnection);
}

void NetworkPathMonitor::cancel() {
    m_cancelled = true;
    if (m_wifi) {
        m_wifi->stop();
    }
    if (m_network) {
        m_network->stop();
    }
}

void NetworkPathMonitor::deliver(bool always) {
    if (m_cancelled) {
        return;
    }
    const Reading path = read();
    // The whole reading is compared, including the network name, so moving between networks is
    // reported even when the callback's Path stays the same.
    if (!always && m_delivered == path) {
        return;
    }
    m_delivered = path;
    m_onPath(Path{path.satisfied, path.expensive});
}

} // namespace wyndlark::platform
