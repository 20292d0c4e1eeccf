#pragma once

#include "app/apps/BrowserStatus.h"
#include "app/shell/status/SystemStatus.h"
#include "app/state/Config.h"
#include "app/state/SavedAudioOutput.h"
#include "runtime/OneOf.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QMenu;

namespace wyndlark {
class SessionManager;
class StatusSource;
} // namespace wyndlark

namespace wyndlark::ui {

// The status item's context menu: what the machine and the session are doing, every warning, an
// action for each thing the user can fix from there, then Settings and Quit. The same list of
// items is what the panel turns into its notices and details, so it is built once, here.
class StatusMenu {
public:
    // Quit and relaunch this browser without throttling.
    struct RelaunchBrowser {
        ThrottledBrowser browser;
        bool operator==(const RelaunchBrowser&) const = default;
    };
    // Stop waiting to restore this output's volume.
    struct StopWaitingForOutput {
        SavedAudioOutput output;
        bool operator==(const StopWaitingForOutput&) const = default;
    };
    // A line to read.
    struct Info {
        bool operator==(const Info&) const = default;
    };
    // A line to read, drawn as a warning.
    struct Warning {
        bool operator==(const Warning&) const = default;
    };
    struct Separator {
        bool operator==(const Separator&) const = default;
    };
    struct Settings {
        bool operator==(const Settings&) const = default;
    };
    struct Quit {
        bool operator==(const Quit&) const = default;
    };
    class Kind : public runtime::OneOf<RelaunchBrowser, StopWaitingForOutput, Info, Warning,
                                       Separator, Settings, Quit> {
    public:
        using OneOf::OneOf;
    };

    struct Item {
        QString title;
        Kind kind;
        bool operator==(const Item&) const = default;
    };

    // What the menu's commands call. The relaunch and stop-waiting items hand over the payload
    // they carry (a ThrottledBrowser, a SavedAudioOutput); a handler checks what it was given.
    struct Handlers {
        std::function<void()> settings;
        std::function<void()> quit;
        std::function<void(const QVariant&)> relaunchBrowser;
        std::function<void(const QVariant&)> stopWaitingForOutput;
    };

    // Everything the items are made of, read at one moment.
    struct Facts {
        bool active = false;
        // The journal's record that we disabled sleep.
        bool sleepHeld = false;
        bool lidClosed = false;
        std::optional<double> watts;
        OptionalSSID wifiSSID;
        // Whether an absent Wi-Fi name means there is none.
        bool locationAuthorized = true;
        OptionalPercent batteryPercent;
        bool isCharging = false;
        int frozenCount = 0;
        bool dockerPaused = false;
        OptionalGap lastGap;
        ThrottledBrowsers throttledBrowsers;
        QStringList relaunchProblems;
        OptionalHotspotPasswordReport hotspotPasswordReport;
        Config config;
        std::optional<QString> commandWarning;
        std::optional<QString> lastError;
        std::optional<QString> foreignSleepWarning;
        std::optional<QString> helperLostWarning;
        std::vector<SavedAudioOutput> outputsWaitingForRestore;

        // Reads the manager and the status now. Main thread.
        [[nodiscard]] static Facts read(const SessionManager& manager, StatusSource& status);
    };

    // The items in the order the menu shows them.
    [[nodiscard]] static QList<Item> items(const Facts& facts);
    // The items from one read of the manager and the status. Main thread.
    [[nodiscard]] static QList<Item> menuItems(const SessionManager& manager,
                                               StatusSource& status) {
        return items(Facts::read(manager, status));
    }

    // The Settings and Quit commands' shortcuts. They work in the open menu, and wherever our
    // windows hold the keyboard for the status item: the panel, and the strip with its boxes open.
    [[nodiscard]] static QKeySequence settingsShortcut();
    [[nodiscard]] static QKeySequence quitShortcut();

    // A fresh menu of `items`: the lines disabled in a small font (warnings orange), the commands
    // with their shortcuts, each action with its payload as data.
    [[nodiscard]] static std::unique_ptr<QMenu> menu(const QList<Item>& items,
                                                     const Handlers& handlers);
    // Gives the lines of `menu`, made of `shown`, the texts of `items`, when both list the same
    // entries in the same order; true when they do. Otherwise the open menu is left as it is: its
    // commands must not move under the pointer.
    static bool retitle(QMenu& menu, const QList<Item>& shown, const QList<Item>& items);
    // Keeps the lines of the open `menu`, made of `shown`, current while it is open: the facts an
    // opening asks for (the Wi-Fi name) land after it has been built, and a warning can stop being
    // true while it is read.
    static void follow(QMenu& menu, QList<Item> shown, const SessionManager& manager,
                       StatusSource& status);
};

} // namespace wyndlark::ui
