#pragma once

#include "app/state/Config.h"
#include "app/state/Session.h"
#include "app/ui/panel/PanelNotice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace wyndlark {
class LocationPermission;
class StatusSource;
class UpdateCoordinator;
} // namespace wyndlark

namespace wyndlark::ui {

// The panel's view model as the island reads it: the session, the configuration, the notices and
// details, the countdown and the machine's status. The status item hands its live source to the
// island, which passes it unchanged to every view it draws. `changed` is emitted after any of
// these values changed, so a view redraws what it reads. Main thread.
class PanelSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The running session; absent when none.
    [[nodiscard]] virtual std::optional<Session> session() const = 0;
    // A start was asked for and has not produced a session yet.
    [[nodiscard]] virtual bool isStarting() const = 0;
    [[nodiscard]] virtual const Config& config() const = 0;
    // Most important first.
    [[nodiscard]] virtual QList<PanelNotice> notices() const = 0;
    [[nodiscard]] virtual QStringList details() const = 0;
    // The running session's countdown as the panel shows it.
    [[nodiscard]] virtual QString countdownText() const = 0;
    [[nodiscard]] virtual StatusSource& status() const = 0;
    // Absent when the source was given none.
    [[nodiscard]] virtual LocationPermission* location() const = 0;
    // Absent when the source was given none.
    [[nodiscard]] virtual UpdateCoordinator* updates() const = 0;

    // Rebuilds the notices and details from the machine's status as it is now.
    virtual void refresh() = 0;
    // Applies one change of the configuration (a panel option) and saves it.
    virtual void update(const std::function<void(Config&)>& edit) = 0;

    // A session is running.
    [[nodiscard]] bool isActive() const { return session().has_value(); }

signals:
    void changed();
};

} // namespace wyndlark::ui
