/*
 * Builds the status item's menu in stages and keeps it current while it is open. Facts::read takes
 * a snapshot of the session manager and the status source. items turns the snapshot into an
 * ordered list of titled items, each tagged with a kind: info or warning lines to read, commands
 * carrying a payload, a separator, Settings and Quit. menu builds a QMenu from that list and binds
 * each command to its handler. follow watches for changes, queues one rebuild per burst, and
 * retitles the read-only lines in place when the menu's layout has not changed.
 */
#include "app/ui/menu/StatusMenu.h"

#include "app/session/SessionManager.h"
#include "app/shell/status/StatusSource.h"
#include "app/ui/brand/LookPalette.h"
#include "app/ui/panel/SleepHeldLine.h"
#include "app/ui/panel/StatusLines.h"
#include "app/ui/panel/WiFiStatusName.h"
#include "runtime/MainThread.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

const QString kWarningMark = QStringLiteral("\u26A0 ");

QString tr(const char* text) {
    return QCoreApplication::translate("StatusMenu", text);
}

// Text that is only whitespace counts as blank, so it adds no row.
bool nonBlank(const QString& text) {
    return !text.trimmed().isEmpty();
}

QString displayName(const SavedAudioOutput& output) {
    // The device UID stands in when the output has no name.
    return output.name.value_or(output.deviceUID);
}

// A title from outside as an action shows it: "&" would otherwise mark a mnemonic and vanish.
QString actionTitle(QString title) {
    // For example, "A&B" becomes "A&&B", which the menu shows as "A&B".
    return title.replace(u'&', QStringLiteral("&&"));
}

// The system's orange, in its light and dark variants.
QColor orangeFor(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
}

void colourWarning(QLabel& label, Appearance appearance) {
    QPalette palette = label.palette();
    const QColor orange = orangeFor(appearance);
    // All three groups are set because these rows are disabled actions, and the orange must still
    // show.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, orange);
    }
    label.setPalette(palette);
}

// A line to read: a disabled row that nothing can trigger, its text shown as it is.
QAction* addLine(QMenu& menu, const QString& title, bool warning) {
    // The label shows the row. The action keeps the same text too, so retitle can make the menu
    // measure the row again.
    auto* action = new QWidgetAction(&menu);
    action->setText(actionTitle(title));
    auto* label = new QLabel(title);
    // Plain text keeps titles that come from outside from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    // menu() finds the "warning" labels by this name to recolour them when the appearance changes.
    label->setObjectName(warning ? QStringLiteral("warning") : QStringLiteral("info"));
    QFont font = menu.font();
    // The platform's small system size against its regular one.
    constexpr double kSmall = 11.0 / 13.0;
    // A font sized in points scales in points, for example 13 pt to 11 pt. Otherwise the pixel
    // size scales: 13 px rounds to 11 px, and never goes below 1.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * kSmall);
    } else {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * kSmall))));
    }
    label->setFont(font);
    const int margin = menu.style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu);
    // Each side gets the style's menu margin plus 12 pixels, so the text lines up with command
    // titles.
    label->setContentsMargins(margin + 12, 2, margin + 12, 2);
    action->setDefaultWidget(label);
    // The row is disabled so it can never be triggered.
    action->setEnabled(false);
    menu.addAction(action);
    return action;
}

QAction* addCommand(QMenu& menu, const QString& title, const QVariant& payload,
                    std::function<void(const QVariant&)> handler) {
    // The payload lives in the action's data and goes to the handler when triggered. A handler
    // that is empty is skipped. With the action as context, the connection ends when the action is
    // destroyed.
    QAction* action = menu.addAction(actionTitle(title));
    action->setData(payload);
    QObject::connect(action, &QAction::triggered, action, [action, handler = std::move(handler)] {
        if (handler) {
            handler(action->data());
        }
    });
    return action;
}

// A popup's actions match their shortcuts only through a menu bar, and this menu has none: the
// open menu takes the command's shortcut itself, and chooses the command as a click would.
void takeShortcut(QMenu& menu, QAction* action) {
    // The shortcut is a child of the menu, so it works only while this menu exists. The menu
    // closes before the action runs.
    auto* shortcut = new QShortcut(action->shortcut(), &menu);
    QObject::connect(shortcut, &QShortcut::activated, action, [&menu, action] {
        menu.close();
        action->trigger();
    });
}

} // namespace

QKeySequence StatusMenu::settingsShortcut() {
    return QKeySequence(Qt::CTRL | Qt::Key_Comma);
}

QKeySequence StatusMenu::quitShortcut() {
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

// items reads only this snapshot, so the list does not depend on when the menu is built.
StatusMenu::Facts StatusMenu::Facts::read(const SessionManager& manager, StatusSource& status) {
    runtime::assertMainThread();
    Facts facts;
    facts.active = manager.isActive();
    facts.sleepHeld = manager.state().sleepDisabledByUs;
    facts.lidClosed = status.lidClosed();
    facts.watts = status.instantWatts();
    facts.wifiSSID = status.wifiSSID();
    facts.locationAuthorized = status.locationAuthorized();
    facts.batteryPercent = status.batteryPercent();
    facts.isCharging = status.isCharging();
    facts.frozenCount = status.frozenCount();
    facts.dockerPaused = status.dockerPaused();
    facts.lastGap = status.lastGap();
    facts.throttledBrowsers = status.throttledBrowsers();
    facts.relaunchProblems = status.relaunchProblems();
    facts.hotspotPasswordReport = status.hotspotPasswordReport();
    facts.config = manager.config();
    facts.commandWarning = manager.commandWarning();
    facts.lastError = manager.lastError();
    facts.foreignSleepWarning = manager.foreignSleepWarning();
    facts.helperLostWarning = manager.helperLostWarning();
    facts.outputsWaitingForRestore = manager.outputsWaitingForRestore();
    return facts;
}

QList<StatusMenu::Item> StatusMenu::items(const Facts& facts) {
    const bool active = facts.active;
    const Config& config = facts.config;
    const ThrottledBrowsers& browsers = facts.throttledBrowsers;
    const auto& report = facts.hotspotPasswordReport;
    const auto wifi = WiFiStatusName::display(facts.wifiSSID, facts.locationAuthorized);
    const QString machine = StatusLines::machine(facts.lidClosed, facts.watts, wifi,
                                                 facts.batteryPercent, facts.isCharging);
    const auto actions = StatusLines::actions(facts.frozenCount, facts.dockerPaused, facts.lastGap);
    const auto agent = StatusLines::agentMode(active, config);
    std::optional<QString> hotspot;
    // The hotspot line appears only when the report's SSID equals the configured SSID after
    // trimming.
    if (report && report->ssid == config.hotspotSSID.trimmed()) {
        hotspot = report->problem.menuLine();
    }

    QList<Item> items;
    // Both helpers skip text that is absent or blank, so missing facts add no row.
    const auto info = [&items](const std::optional<QString>& text) {
        if (text && nonBlank(*text)) {
            items.push_back({*text, Info{}});
        }
    };
    const auto warning = [&items](const std::optional<QString>& text, const QString& mark) {
        if (text && nonBlank(*text)) {
            items.push_back({mark + *text, Warning{}});
        }
    };

    // The sleep line comes first, as a warning or an info row as SleepHeldLine decides.
    if (const auto held = SleepHeldLine::line(active, facts.sleepHeld)) {
        items.push_back({held->text, held->isWarning ? Kind(Warning{}) : Kind(Info{})});
    }
    info(machine);
    info(actions);
    info(agent);
    QStringList names;
    for (const ThrottledBrowser& browser : browsers) {
        names << browser.name;
    }
    // One relaunch command follows per browser, in list order, but only when the throttle warning
    // has text.
    if (const auto throttled = StatusLines::throttleWarning(names);
        throttled && nonBlank(*throttled)) {
        items.push_back({*throttled, Warning{}});
        for (const ThrottledBrowser& browser : browsers) {
            items.push_back(
                {tr("Relaunch %1 unthrottled").arg(browser.name), RelaunchBrowser{browser}});
        }
    }
    for (const QString& problem : facts.relaunchProblems) {
        warning(problem, kWarningMark);
    }
    // The report's line carries its own mark.
    warning(hotspot, QString());
    // The four manager messages appear in this fixed order, each with the warning mark.
    for (const auto* text : {&facts.commandWarning, &facts.lastError, &facts.foreignSleepWarning,
                             &facts.helperLostWarning}) {
        warning(*text, kWarningMark);
    }
    // Each output waiting to be restored adds two rows: the warning, then the command that stops
    // waiting.
    for (const SavedAudioOutput& output : facts.outputsWaitingForRestore) {
        const QString name = displayName(output);
        items.push_back(
            {kWarningMark +
                 tr("%1 is still muted from a lid close; Wyndlark restores it when it reconnects")
                     .arg(name),
             Warning{}});
        items.push_back({tr("Stop waiting for %1").arg(name), StopWaitingForOutput{output}});
    }
    // The separator appears only when something is above it. With no facts to show, the menu is
    // just Settings and Quit.
    if (!items.isEmpty()) {
        items.push_back({QString(), Separator{}});
    }
    items.push_back({tr("Settings\u2026"), Settings{}});
    items.push_back({tr("Quit Wyndlark"), Quit{}});
    return items;
}

std::unique_ptr<QMenu> StatusMenu::menu(const QList<Item>& items, const Handlers& handlers) {
    auto menu = std::make_unique<QMenu>();
    for (const Item& item : items) {
        // visit calls the one overload that matches the item's kind.
        item.kind.visit(runtime::Overloaded{
            [&](const RelaunchBrowser& relaunch) {
                addCommand(*menu, item.title, QVariant::fromValue(relaunch.browser),
                           handlers.relaunchBrowser);
            },
            [&](const StopWaitingForOutput& stop) {
                addCommand(*menu, item.title, QVariant::fromValue(stop.output),
                           handlers.stopWaitingForOutput);
            },
            [&](const Info&) { addLine(*menu, item.title, false); },
            [&](const Warning&) { addLine(*menu, item.title, true); },
            [&](const Separator&) { menu->addSeparator(); },
            [&](const Settings&) {
                // The handlers are copied into the lambda, so it stays valid after this call
                // returns.
                QAction* action = addCommand(*menu, item.title, {}, [handlers](const QVariant&) {
                    if (handlers.settings) {
                        handlers.settings();
                    }
                });
                action->setShortcut(settingsShortcut());
                takeShortcut(*menu, action);
            },
            [&](const Quit&) {
                QAction* action = addCommand(*menu, item.title, {}, [handlers](const QVariant&) {
                    if (handlers.quit) {
                        handlers.quit();
                    }
                });
                action->setShortcut(quitShortcut());
                takeShortcut(*menu, action);
            },
        });
    }
    // The menu takes the look like every view, and its warnings the orange of the appearance.
    QMenu* made = menu.get();
    // The callback runs on each change of appearance and recolours every warning label.
    LookPalette::follow(*made, [made](Appearance appearance) {
        for (QLabel* label : made->findChildren<QLabel*>(QStringLiteral("warning"))) {
            colourWarning(*label, appearance);
        }
    });
    return menu;
}

bool StatusMenu::retitle(QMenu& menu, const QList<Item>& shown, const QList<Item>& items) {
    // Any difference in count among the shown items, the new items and the menu's actions returns
    // false and leaves the menu untouched, for example when a new warning appears.
    const QList<QAction*> actions = menu.actions();
    if (items.size() != shown.size() || actions.size() != shown.size()) {
        return false;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Lines may change their text, but every item must keep its kind, and commands must also
        // keep their titles, because their payloads and handlers are already bound.
        const bool line = items[i].kind.is<Info>() || items[i].kind.is<Warning>();
        if (items[i].kind != shown[i].kind || (!line && items[i].title != shown[i].title)) {
            return false;
        }
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Only titles that differ are written.
        if (items[i].title == shown[i].title) {
            continue;
        }
        // Only rows with a label widget are retitled. Commands have equal titles by this point.
        auto* action = qobject_cast<QWidgetAction*>(actions[i]);
        auto* label = action ? qobject_cast<QLabel*>(action->defaultWidget()) : nullptr;
        if (label == nullptr) {
            continue;
        }
        label->setText(items[i].title);
        // Tells the menu that the row changed: it measures it again.
        action->setText(actionTitle(items[i].title));
    }
    return true;
}

void StatusMenu::follow(QMenu& menu, QList<Item> shown, const SessionManager& manager,
                        StatusSource& status) {
    struct Following {
        QList<Item> shown;
        bool queued = false;
    };
    // The state is shared by every connection. shown is replaced only when retitle succeeds, so it
    // always matches what the menu displays.
    auto following = std::make_shared<Following>(Following{std::move(shown)});
    QMenu* open = &menu;
    // Guarded pointers let the queued call check that the manager and the status source still
    // exist.
    const auto changed = [open, following, manager = QPointer(&manager),
                          status = QPointer(&status)] {
        // While a rebuild is queued, further changes add nothing: one rebuild reads all of them.
        if (following->queued) {
            return;
        }
        following->queued = true;
        // Once the change that set it off is whole: several facts often land together.
        QMetaObject::invokeMethod(
            open,
            [open, following, manager, status] {
                following->queued = false;
                if (!manager || !status) {
                    return;
                }
                // The list is rebuilt from the current state. When retitle refuses, the menu keeps
                // its old rows until it is built again.
                QList<Item> items = menuItems(*manager, *status);
                if (retitle(*open, following->shown, items)) {
                    following->shown = std::move(items);
                }
            },
            Qt::QueuedConnection);
    };
    // Each connection has the menu as context, so all of them end when the menu is destroyed.
    status.onAnyChange(open, changed);
    for (const auto signal :
         {&SessionManager::sessionChanged, &SessionManager::stateChanged,
          &SessionManager::configChanged, &SessionManager::lastErrorChanged,
          &SessionManager::foreignSleepWarningChanged, &SessionManager::helperLostWarningChanged,
          &SessionManager::commandWarningChanged,
          &SessionManager::outputsWaitingForRestoreChanged}) {
        QObject::connect(&manager, signal, open, changed);
    }
}

} // namespace wyndlark::ui
