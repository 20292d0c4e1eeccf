/*
 * Checks PanelNotices::from, which turns the status menu's items for a set of facts into notices,
 * each a text with an optional action button, and details, which are plain lines. fromFacts builds
 * its inputs as the live panel does: StatusMenu::items, a throttle warning built from the
 * throttled browsers' names, the configured hotspot name and an optional location authorization.
 * Each case changes a default Facts and compares both lists whole and in order.
 */
#include "app/ui/panel/PanelNotices.h"
#include "app/ui/panel/StatusLines.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {

// gtest uses this to print a notice in a failure message: the text in quotes, then the action
// title in brackets when there is one.
void PrintTo(const PanelNotice& notice, std::ostream* os) {
    *os << '"' << notice.text.toStdString() << '"';
    if (notice.actionTitle) {
        *os << " [" << notice.actionTitle->toStdString() << ']';
    }
}

namespace {

using Facts = StatusMenu::Facts;
using platform::LocationAuthorization;

// A browser's identifier and shown name; notices use the shown name.
const ThrottledBrowser kChrome{"com.google.Chrome", "Chrome"};
const ThrottledBrowser kBrave{"com.brave.Browser", "Brave"};
// One output with a display name and one without; the nameless one is called by its identifier,
// bt-2, in its notice.
const SavedAudioOutput kNamed{"usb-1", QStringLiteral("Desk Speakers"), 0.5f, false, {}};
const SavedAudioOutput kNameless{"bt-2", std::nullopt, 0.3f, true, {}};

// A notice without an action carries the same string in both of its text fields.
PanelNotice plain(const char* text) {
    const QString shown = QString::fromUtf8(text);
    return {shown, shown, std::nullopt, std::nullopt};
}
// A notice with a button: its first field is the text followed directly by the title, the second
// is the text alone, then come the title and the action.
PanelNotice acting(const QString& text, const QString& title, PanelNotice::Action action) {
    return {text + title, text, title, std::move(action)};
}

// The notices and details of the menu's items for these facts, as the live source makes them.
PanelNotices fromFacts(const Facts& facts,
                       std::optional<LocationAuthorization> location = std::nullopt) {
    QStringList names;
    for (const ThrottledBrowser& browser : facts.throttledBrowsers) {
        names << browser.name;
    }
    // The combined throttle warning is passed in, yet the throttle case expects one notice per
    // browser and none for the combined text.
    return PanelNotices::from(StatusMenu::items(facts), StatusLines::throttleWarning(names),
                              facts.config.hotspotSSID, location);
}

TEST(PanelNoticesTest, WarningsBecomeNoticesAndLinesBecomeDetails) {
    struct Case {
        const char* name;
        std::function<void(Facts&)> set;
        QList<PanelNotice> notices;
        QStringList details;
    };
    // Every case ends its details with Lid: open, which the default facts produce.
    const std::vector<Case> cases = {
        {"nothing but the lid", [](Facts&) {}, {}, {"Lid: open"}},
        {"sleep not held is a notice",
         [](Facts& f) { f.active = true; },
         {plain("Sleep is not held: this session is not keeping the Mac awake")},
         {"Lid: open"}},
        {"sleep held is a detail",
         [](Facts& f) {
             f.active = true;
             f.sleepHeld = true;
         },
         {},
         {"Sleep held per journal, not verified live", "Lid: open"}},
        {"the hotspot warning without its mark",
         [](Facts& f) {
             f.config.hotspotSSID = QStringLiteral("Phone");
             f.hotspotPasswordReport =
                 HotspotPasswordReport{"Phone", HotspotPasswordProblem::Missing{}};
         },
         {plain("Hotspot password not saved: enter it in Settings")},
         {"Lid: open"}},
        {"every run of marks, spaces and variation selectors goes, the rest stays",
         [](Facts& f) {
             // Leading warning signs, variation selectors and spaces go, while a sign inside the
             // text stays. A warning made only of a selector becomes an empty notice rather than
             // none.
             f.lastError = QString::fromUtf8("\u26A0\uFE0F \u26A0 failed \u26A0 twice");
             f.commandWarning = QString::fromUtf8("\uFE0F");
         },
         {plain(""), plain("failed \u26A0 twice")},
         {"Lid: open"}},
        {"one notice per throttled browser, none for the combined warning",
         [](Facts& f) {
             f.throttledBrowsers = {kChrome, kBrave};
         },
         {acting("Chrome is throttled in the background", "Relaunch",
                 PanelNotice::RelaunchBrowser{kChrome}),
          acting("Brave is throttled in the background", "Relaunch",
                 PanelNotice::RelaunchBrowser{kBrave})},
         {"Lid: open"}},
        {"a waiting output's button replaces the menu's longer warning, and only that",
         [](Facts& f) {
             f.helperLostWarning = QStringLiteral("helper stopped");
             // Each output waiting for restore gets its own Stop waiting notice after the helper
             // warning, which stays plain.
             f.outputsWaitingForRestore = {kNamed, kNameless};
         },
         {plain("helper stopped"),
          acting("Desk Speakers is still muted", "Stop waiting", PanelNotice::StopWaiting{kNamed}),
          acting("bt-2 is still muted", "Stop waiting", PanelNotice::StopWaiting{kNameless})},
         {"Lid: open"}},
    };
    for (const Case& c : cases) {
        Facts facts;
        c.set(facts);
        const PanelNotices made = fromFacts(facts);
        EXPECT_EQ(made.notices, c.notices) << c.name;
        EXPECT_EQ(made.details, c.details) << c.name;
    }
}

// A hotspot name of spaces is no hotspot, as everywhere else: no permission is asked for it.
TEST(PanelNoticesTest, LocationIsAskedForOnlyForAConfiguredHotspot) {
    // Asking needs a name that is not blank after trimming and a known authorization other than
    // authorizedAlways; when-in-use still asks, and no authorization at all does not.
    struct Case {
        const char* hotspot;
        std::optional<LocationAuthorization> location;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"Phone", LocationAuthorization::denied, true},
        {" Phone ", LocationAuthorization::notDetermined, true},
        {"Phone", LocationAuthorization::authorizedWhenInUse, true},
        {"Phone", LocationAuthorization::authorizedAlways, false},
        {"Phone", std::nullopt, false},
        {"", LocationAuthorization::denied, false},
        {"   ", LocationAuthorization::denied, false},
        {" \n\t", LocationAuthorization::notDetermined, false},
    };
    // The one notice expected whenever a case asks, with the Allow action.
    const QList<PanelNotice> asking = {acting("Location permission is missing for the hotspot",
                                              "Allow", PanelNotice::AllowLocation{})};
    for (const Case& c : cases) {
        Facts facts;
        facts.config.hotspotSSID = QString::fromUtf8(c.hotspot);
        EXPECT_EQ(fromFacts(facts, c.location).notices, c.asks ? asking : QList<PanelNotice>())
            << '"' << c.hotspot << '"';
    }
}

} // namespace
} // namespace wyndlark::ui
