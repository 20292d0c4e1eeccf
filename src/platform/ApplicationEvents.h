#pragma once

#include "platform/SimStateWatcher.h"

#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>

namespace wyndlark::platform {

// The application's and the workspace's events on the simulated machine, delivered on the main
// thread: the machine woke from sleep (`wyndlark-sim wake`), the application became active (fed
// by the application object), and the application's termination, which goes through the handler
// the application object sets (its quit handshake). Main thread.
class ApplicationEvents final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kConcern = "workspace";
    static constexpr const char* kWakeDocument = "wake.json";

    // `root` is the platform root (platform::root() by default).
    explicit ApplicationEvents(QString root = {}, QObject* parent = nullptr);
    ~ApplicationEvents() override;

    // The application's own, made on first use and never destroyed.
    [[nodiscard]] static ApplicationEvents& shared();

    // Starts delivering the machine's wakes. Fails with a text for people.
    [[nodiscard]] std::expected<void, QString> watchWakes();

    void setTerminationHandler(std::function<void()> handler);
    // Asks the application to quit; without a handler nothing happens.
    void terminate();

    // Wakes the machine: what `wyndlark-sim wake` does.
    [[nodiscard]] static std::expected<void, QString> wake(const QString& root);

signals:
    void didWake();
    void didBecomeActive();

private:
    QString m_root;
    std::unique_ptr<SimStateWatcher> m_watcher;
    std::function<void()> m_terminate;
};

} // namespace wyndlark::platform
