#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace wyndlark::ui {

// What the settings' update rows read of the updater and the update coordinator, and ask of them.
// Main thread.
class SettingsUpdates : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SettingsUpdates() override = default;

    // The update framework runs (only in the installed application).
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // The version the framework is about to remind the user of.
    [[nodiscard]] virtual std::optional<QString> pendingVersion() const = 0;
    [[nodiscard]] virtual bool sessionActive() const = 0;
    // A background check that never cuts a session, and the minimum-version policy again.
    virtual void refresh() = 0;
    // The framework's controller is there to take a check the user asks for.
    [[nodiscard]] virtual bool holdsController() const = 0;
    // The user's own check, with the framework's interface.
    virtual void checkByUser() = 0;

signals:
    // Any of the values above changed.
    void changed();
};

} // namespace wyndlark::ui
