#include "app/ui/panel/PanelNotices.h"

#include <QCoreApplication>

namespace wyndlark::ui {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("PanelNotices", text);
}

// The notice shows what the menu's warning says, without the mark in front of it.
QString stripWarningMark(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() &&
           (text[start] == u'\u26A0' || text[start] == u' ' || text[start] == u'\uFE0F')) {
        ++start;
    }
    return text.mid(start);
}

PanelNotice notice(const QString& text, std::optional<QString> actionTitle = std::nullopt,
                   std::optional<PanelNotice::Action> action = std::nullopt) {
    return {text + actionTitle.value_or(QString()), text, std::move(actionTitle),
            std::move(action)};
}

} // namespace

PanelNotices PanelNotices::from(const QList<StatusMenu::Item>& items,
                                const std::optional<QString>& throttleWarning,
                                const QString& hotspotSSID,
                                std::optional<platform::LocationAuthorization> location) {
    PanelNotices made;
    QList<PanelNotice>& notices = made.notices;
    for (const StatusMenu::Item& item : items) {
        item.kind.visit(runtime::Overloaded{
            [&](const StatusMenu::Info&) { made.details << item.title; },
            [&](const StatusMenu::Warning&) {
                // Each browser gets a notice of its own instead.
                if (throttleWarning && item.title == *throttleWarning) {
                    return;
                }
                notices << notice(stripWarningMark(item.title));
            },
            [&](const StatusMenu::RelaunchBrowser& relaunch) {
                notices << notice(
                    tr("%1 is throttled in the background").arg(relaunch.browser.name),
                    tr("Relaunch"), PanelNotice::RelaunchBrowser{relaunch.browser});
            },
            [&](const StatusMenu::StopWaitingForOutput& stop) {
                // The menu's longer warning about this output comes just before: this notice
                // says it with its button.
                if (!notices.isEmpty() && !notices.back().action) {
                    notices.removeLast();
                }
                const QString name = stop.output.name.value_or(stop.output.deviceUID);
                notices << notice(tr("%1 is still muted").arg(name), tr("Stop waiting"),
                                  PanelNotice::StopWaiting{stop.output});
            },
            [](const StatusMenu::Separator&) {},
            [](const StatusMenu::Settings&) {},
            [](const StatusMenu::Quit&) {},
        });
    }
    // A name of only spaces is no hotspot, as every other reader of the name has it.
    if (location && !hotspotSSID.trimmed().isEmpty() &&
        *location != platform::LocationAuthorization::authorizedAlways) {
        notices << notice(tr("Location permission is missing for the hotspot"), tr("Allow"),
                          PanelNotice::AllowLocation{});
    }
    return made;
}

} // namespace wyndlark::ui
