/*
 * Checks RunningApps::candidates and RunningApps::displayName over fake running applications, and
 * the WouldFreeze line built from a Config's freeze settings. A PrintTo lets gtest print entries
 * on a mismatch, and a small helper builds running applications with a regular activation policy
 * unless told otherwise.
 */
#include "app/ui/settings/RunningApps.h"
#include "app/ui/settings/WouldFreeze.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace wyndlark::ui {

// Declared in the Entry's namespace so gtest finds it by argument-dependent lookup when it prints
// a failing comparison.
void PrintTo(const RunningApps::Entry& entry, std::ostream* os) {
    *os << entry.bundleID.toStdString() << " \"" << entry.name.toStdString() << "\"";
}

namespace {

using platform::RunningApplication;

// The identifier and name are optional so cases can leave either out; the policy defaults to
// regular.
RunningApplication app(std::optional<QString> id, std::optional<QString> name,
                       int policy = RunningApplication::kRegular) {
    RunningApplication application;
    application.bundleIdentifier = std::move(id);
    application.localizedName = std::move(name);
    application.activationPolicy = policy;
    return application;
}

TEST(RunningAppsTest, CandidatesSkipAppleOursProhibitedListedAndRepeatsAndSortByName) {
    const std::vector<RunningApplication> running = {
        app("com.example.beta", "Beta"),
        app("com.apple.Safari", "Safari"),
        app("app.wyndlark.Wyndlark", "Wyndlark"),
        app("com.example.hidden", "Hidden", RunningApplication::kProhibited),
        app(std::nullopt, "No identifier"),
        app("com.example.listed", "Listed"),
        app("com.example.Listed", "Listed Too"),
        app("com.example.alpha", "alpha"),
        app("com.example.beta", "Beta second instance"),
        app("com.example.menu", std::nullopt, RunningApplication::kAccessory),
        app("com.example.twin", "beta"),
    };
    // Traced: Safari, this application's own identifier, the prohibited app, the one without an
    // identifier, the exact listed identifier and the second beta instance all drop;
    // "com.example.Listed" differs in case and stays, and the nameless accessory app falls back to
    // its identifier as its name.
    const auto entries =
        RunningApps::candidates({"com.example.listed"}, running, QString("app.wyndlark.Wyndlark"));
    // The order is case-insensitive by name: "alpha" before "Beta" before "com.example.menu"
    // before "Listed Too".
    const std::vector<RunningApps::Entry> expected = {
        {"com.example.alpha", "alpha"},
        {"com.example.beta", "Beta"},
        // Equal names keep the workspace's order.
        {"com.example.twin", "beta"},
        {"com.example.menu", "com.example.menu"},
        {"com.example.Listed", "Listed Too"},
    };
    EXPECT_EQ(entries, expected);

    // Without an identifier of its own, this application is offered like any other.
    const std::vector<RunningApps::Entry> withoutOwnId = {
        {"com.example.listed", "Listed"},
        {"app.wyndlark.Wyndlark", "Wyndlark"},
    };
    // With every other candidate listed and no own identifier, only "Listed" and Wyndlark remain;
    // Safari is still left out.
    EXPECT_EQ(RunningApps::candidates({"com.example.beta", "com.example.alpha", "com.example.twin",
                                       "com.example.menu", "com.example.Listed"},
                                      running, std::nullopt),
              withoutOwnId);
}

// Only the first running instance with the identifier is read; without a name there, the bundle's
// file name less ".app" is used, and then the last part of the identifier.
TEST(RunningAppsTest, DisplayNameTakesTheFirstRunningNameThenTheInstalledBundleThenTheIdentifier) {
    const std::vector<RunningApplication> running = {
        app("com.example.Nameless", std::nullopt),
        app("com.example.Nameless", "Second Instance"),
        app("com.example.Named", "Named App"),
    };
    const struct {
        const char* id;
        std::optional<QString> installed;
        const char* name;
    } cases[] = {
        {"com.example.Named", "/Applications/Other.app", "Named App"},
        // The first instance has no name: the search stops there and goes on to the bundle.
        {"com.example.Nameless", "/Volumes/Apps/Example.app", "Example"},
        {"com.example.Nameless", std::nullopt, "Nameless"},
        {"com.example.tool", std::nullopt, "tool"},
        {"com.example.tool.", std::nullopt, "tool"},
        {"tool", std::nullopt, "tool"},
        {"...", std::nullopt, "..."},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunningApps::displayName(c.id, running, c.installed), c.name) << c.id;
    }
}

// With freeze-all off the line only points at the list; with it on, the list names the regular
// apps that are neither listed nor accessory, in case-insensitive order, and "Code" is not among
// them.
TEST(WouldFreezeTest, TheLineNamesWhatTheFreezeOfEveryOtherAppWouldStopNow) {
    std::vector<RunningApp> running = {
        {1, "com.example.Zeta", "Zeta", RunningApp::ActivationPolicy::regular},
        {2, "com.example.alpha", "alpha", RunningApp::ActivationPolicy::regular},
        {3, "com.microsoft.VSCode", "Code", RunningApp::ActivationPolicy::regular},
        {4, "com.example.Listed", "Listed", RunningApp::ActivationPolicy::regular},
        {5, "com.example.Menu", "Menu", RunningApp::ActivationPolicy::accessory},
    };
    Config config;
    config.freezeList = {"com.example.Listed"};
    config.freezeAllApps = false;
    EXPECT_EQ(WouldFreeze::text(false, WouldFreeze::names(config, running, "own")),
              "Would freeze now: the list above only");
    config.freezeAllApps = true;
    EXPECT_EQ(WouldFreeze::text(true, WouldFreeze::names(config, running, "own")),
              "Would freeze now: alpha, Zeta");
    // Erasing Zeta and alpha leaves only apps that are already excluded, so the line reads
    // "nothing else".
    running.erase(running.begin(), running.begin() + 2);
    EXPECT_EQ(WouldFreeze::text(true, WouldFreeze::names(config, running, "own")),
              "Would freeze now: nothing else");
}

} // namespace
} // namespace wyndlark::ui
