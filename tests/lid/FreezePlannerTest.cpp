/*
 * Exercises the planning functions of FreezePlanner on hand-built inputs, so no real process is
 * touched. The tests cover the fixed protection and meeting tables, which running apps become
 * automatic candidates and in what order, and how the lid-close bundle list is assembled. They
 * also cover the breadth-first process tree, the parent chain, and how per-application pid groups
 * are built and filtered. Small builders make RunningApp values, process rows whose identity
 * follows from the pid, and configs, so every expected pid list and log line can be traced by
 * hand. A CapturedLog created inside a test collects the planner's lines for exact comparison.
 */
#include "app/lid/FreezePlanner.h"
#include "support/CapturedLog.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using Policy = RunningApp::ActivationPolicy;

// Passed to every planner call as this application's own bundle identifier; the denylist check
// below refuses it.
const QString kSelf = QStringLiteral("app.wyndlark.Wyndlark");

// Policy defaults to regular, so only the tests about activation policy have to name one.
RunningApp app(qint32 pid, std::optional<QString> bundleId, QString name,
               Policy policy = Policy::regular) {
    return RunningApp{pid, std::move(bundleId), std::move(name), policy};
}

ProcessEntry row(qint32 pid, qint32 ppid, QString name = QStringLiteral("proc"),
                 bool stopped = false) {
    // The identity is derived from the pid as {pid * 10, pid, "boot"}, so expected identities can
    // be written without a lookup: pid 104 gives {1040, 104, "boot"}. A row is running unless
    // stopped is passed.
    return ProcessEntry{pid, ppid, ProcessIdentity{pid * 10, pid, QStringLiteral("boot")}, stopped,
                        std::move(name)};
}

Config config(QStringList freezeList, bool freezeAll = false) {
    Config config;
    config.freezeList = std::move(freezeList);
    config.freezeAllApps = freezeAll;
    return config;
}

// Reduces a candidate list to its bundle identifiers, writing "-" for an app without one, so order
// and membership compare as one QStringList.
QStringList ids(const std::vector<RunningApp>& apps) {
    QStringList ids;
    for (const auto& a : apps) {
        ids << a.bundleId.value_or("-");
    }
    return ids;
}

// Pins the sizes of the fixed tables and a few prefix entries. Prefix order is part of the check:
// the longer "us.zoom.xos." sits at index 12, ahead of the shorter "us.zoom." at 13.
TEST(FreezePlanner, TheTablesAreWhatWasDecided) {
    EXPECT_EQ(FreezePlanner::meetingApps().size(), 13);
    EXPECT_EQ(FreezePlanner::builtInProtected().size(), 59);
    ASSERT_EQ(FreezePlanner::meetingAppPrefixes().size(), 15);
    EXPECT_EQ(FreezePlanner::meetingAppPrefixes().front(), "Cisco-Systems.Spark.");
    EXPECT_EQ(FreezePlanner::meetingAppPrefixes().at(12), "us.zoom.xos.");
    EXPECT_EQ(FreezePlanner::meetingAppPrefixes().mid(13),
              (QStringList{"us.zoom.", "com.cisco.webex."}));
    ASSERT_EQ(FreezePlanner::builtInProtectedPrefixes().size(), 16);
    EXPECT_EQ(FreezePlanner::builtInProtectedPrefixes().front(), "com.jetbrains.");
}

TEST(FreezePlanner, AutomaticCandidatesLeaveOutWhatMustKeepRunning) {
    testkit::CapturedLog log;
    Config settings = config({"com.example.Listed"}, true);
    settings.agentList = {"com.example.Agent"};
    // Apps 2 to 16 each bring one kind of input: a non-regular policy, no bundle identifier, a
    // repeated identifier, a freeze-list entry, an Apple identifier, Messages, this application's
    // current or former identifier, Docker, an agent-list entry, and identifiers matching the
    // protected and meeting tables.
    const std::vector<RunningApp> apps = {
        app(1, "com.example.Plain", "Plain"),
        app(2, "com.example.Menu", "Menu", Policy::accessory),
        app(3, "com.example.Hidden", "Hidden", Policy::prohibited),
        app(4, std::nullopt, "pid 4"),
        app(5, "com.example.Plain", "Plain"),
        app(6, "com.example.Listed", "Listed"),
        app(7, "com.apple.Safari", "Safari"),
        app(8, "com.apple.MobileSMS", "Messages"),
        app(9, kSelf, "Wyndlark"),
        app(10, FreezePlanner::kFormerBundleId, "Old Wyndlark"),
        app(11, "com.docker.docker", "Docker"),
        app(12, "com.example.Agent", "Agent"),
        app(13, "com.microsoft.VSCode", "Code"),
        app(14, "com.jetbrains.intellij", "IntelliJ"),
        app(15, "us.zoom.xos.helper", "Zoom Helper"),
        app(16, "com.cisco.webex.meetings", "Webex"),
        app(17, "com.example.Other", "Other"),
    };
    // Only Other and Plain survive, ordered by name; the two Plain instances collapse to one
    // entry, and choosing candidates logs nothing.
    EXPECT_EQ(ids(FreezePlanner::automaticCandidates(settings, apps, kSelf)),
              (QStringList{"com.example.Other", "com.example.Plain"}));
    EXPECT_TRUE(log.lines().empty());

    settings.freezeAllApps = false;
    // With freezeAllApps off there are no automatic candidates at all, whatever is running.
    EXPECT_TRUE(FreezePlanner::automaticCandidates(settings, apps, kSelf).empty());
}

TEST(FreezePlanner, CandidatesSortByNameIgnoringCaseThenByIdentifier) {
    const std::vector<RunningApp> apps = {
        app(1, "com.example.b", "beta"),
        app(2, "com.example.z", "Alpha"),
        app(3, "com.example.y", "alpha"),
        app(4, "com.example.x", "Gamma"),
    };
    // Names compare ignoring case, so "alpha" and "Alpha" tie and the identifier breaks the tie, y
    // before z; then come beta and Gamma, even though x is the smallest identifier.
    EXPECT_EQ(ids(FreezePlanner::automaticCandidates(config({}, true), apps, kSelf)),
              (QStringList{"com.example.y", "com.example.z", "com.example.b", "com.example.x"}));
}

TEST(FreezePlanner, TheLidClosePlanIsTheFreezeListThenTheCandidates) {
    testkit::CapturedLog log;
    const std::vector<RunningApp> apps = {app(1, "com.example.B", "Bee"),
                                          app(2, "com.example.C", "Cee"),
                                          app(3, "com.example.A", "Ay")};
    // With freeze-all off the plan is just the freeze list in its own order, the repeated A
    // dropped and its first occurrence kept.
    EXPECT_EQ(FreezePlanner::lidCloseBundleIds(
                  config({"com.example.A", "com.example.B", "com.example.A"}), apps, kSelf),
              (QStringList{"com.example.A", "com.example.B"}));
    EXPECT_TRUE(log.lines().empty()) << "freezing every app is off";

    // With freeze-all on, the freeze list comes first untouched, the denylisted Safari included,
    // then the candidates B and C by name. A is not repeated as a candidate.
    EXPECT_EQ(FreezePlanner::lidCloseBundleIds(config({"com.example.A", "com.apple.Safari"}, true),
                                               apps, kSelf),
              (QStringList{"com.example.A", "com.apple.Safari", "com.example.B", "com.example.C"}))
        << "the freeze list meets the denylist later";
    // lidCloseBundleIds logs the candidates line, naming apps by display name rather than
    // identifier.
    EXPECT_EQ(log.lines(),
              std::vector<QString>{"info: freeze-all: automatic candidates: Bee, Cee"});
    log.clear();
    // No running apps and an empty freeze list give an empty plan, and the candidates line says
    // none.
    EXPECT_EQ(FreezePlanner::lidCloseBundleIds(config({}, true), {}, kSelf), QStringList());
    EXPECT_EQ(log.lines(), std::vector<QString>{"info: freeze-all: automatic candidates: none"});
}

TEST(FreezePlanner, TheTreeIsBreadthFirstAndEndsOnLoops) {
    // Row 0 is its own parent, as a root is, and row 40 is a separate self-parented row.
    const std::vector<ProcessEntry> table = {row(0, 0),  row(1, 0),   row(10, 1),  row(20, 10),
                                             row(11, 1), row(21, 10), row(30, 20), row(40, 40)};
    // Breadth first in table order: 1, then its children 10 and 11, then 10's children 20 and 21
    // (11 has none), then 30 under 20. Nothing above the start pid is ever reached.
    EXPECT_EQ(FreezePlanner::tree(1, table), (std::vector<qint32>{1, 10, 11, 20, 21, 30}));
    EXPECT_EQ(FreezePlanner::tree(40, table), std::vector<qint32>{40}) << "its own parent";
    EXPECT_EQ(FreezePlanner::tree(99, table), std::vector<qint32>{99}) << "not in the table";
    // A cycle between two rows (a table read while pids were reused) still ends.
    EXPECT_EQ(FreezePlanner::tree(50, {row(50, 51), row(51, 50)}), (std::vector<qint32>{50, 51}));
}

TEST(FreezePlanner, TheAncestryClimbsToTheRootAndEndsOnLoops) {
    const std::vector<ProcessEntry> table = {row(0, 0), row(1, 0), row(10, 1), row(20, 10),
                                             row(40, 40)};
    // Climbs 20 → 10 → 1 → 0 and stops at 0, whose parent is itself, without repeating it.
    EXPECT_EQ(FreezePlanner::ancestry(20, table), (std::vector<qint32>{20, 10, 1, 0}));
    EXPECT_EQ(FreezePlanner::ancestry(40, table), std::vector<qint32>{40}) << "its own parent";
    // An unknown pid has no parent to climb to, so the chain is the pid alone.
    EXPECT_EQ(FreezePlanner::ancestry(99, table), std::vector<qint32>{99}) << "not in the table";
    // A two-row cycle stops once a pid would repeat, after 50 and then 51.
    EXPECT_EQ(FreezePlanner::ancestry(50, {row(50, 51), row(51, 50)}),
              (std::vector<qint32>{50, 51}));
}

// A listed terminal runs this application in one shell and, through a launchd started from
// another, the helper daemon; its other work is stopped as usual.
TEST(FreezePlanner, NeverStopsThisApplicationItsHelperDaemonOrWhatTheyRunUnder) {
    const std::vector<RunningApp> apps = {app(100, "com.example.Terminal", "Terminal")};
    // The tree from 100, breadth first: 100; then 101 and 104; then 102 under 101, and 105 and 106
    // under 104; then 103 under 102, and 107 and 108 under 106. That is the first case's expected
    // order.
    const std::vector<ProcessEntry> table = {
        row(1, 0, "init"),      row(100, 1, "terminal"),
        row(101, 100, "zsh"),   row(102, 101),
        row(103, 102, "pmset"), row(104, 100, "zsh"),
        row(105, 104, "vi"),    row(106, 104, "launchd"),
        row(107, 106),          row(108, 106, "backstop"),
    };
    const auto us = [](qint32 pid) {
        return "info: freeze: pid " + QString::number(pid) +
               " of Terminal is Wyndlark or one of its ancestors; skipped";
    };
    const auto helper = [](qint32 pid) {
        return "info: freeze: pid " + QString::number(pid) +
               " of Terminal is the helper daemon or one of its ancestors; skipped";
    };
    // own holds the application pid and the optional helper daemon pid, pids the group expected
    // after skipping, and lines the expected log in the order the tree meets the skipped pids.
    struct Case {
        OwnProcesses own;
        std::vector<qint32> pids;
        std::vector<QString> lines;
    };
    // Pids 500 and 600 lie outside the tree and skip nothing. Application 102 climbs to 101 and
    // 100, so those three go, while 103 beneath it stays. Helper 107 climbs through 106, 104 and
    // 100. With both set, the shared ancestor 100 is reported as Wyndlark and the lines mix in
    // tree order. Application 100, the terminal itself, removes only itself.
    const Case cases[] = {
        {{500, 600}, {100, 101, 104, 102, 105, 106, 103, 107, 108}, {}},
        {{102, std::nullopt}, {104, 105, 106, 103, 107, 108}, {us(100), us(101), us(102)}},
        {{500, 107},
         {101, 102, 105, 103, 108},
         {helper(100), helper(104), helper(106), helper(107)}},
        {{102, 107},
         {105, 103, 108},
         {us(100), us(101), helper(104), us(102), helper(106), helper(107)}},
        {{100, std::nullopt}, {101, 104, 102, 105, 106, 103, 107, 108}, {us(100)}},
    };
    for (const Case& c : cases) {
        // Skipping own processes and their ancestors must not depend on the denylist flag, so each
        // case is run both ways with the same expectations.
        for (const bool denylist : {true, false}) {
            SCOPED_TRACE(QStringLiteral("us %1, helper %2, denylist %3")
                             .arg(c.own.application)
                             .arg(c.own.helper.value_or(0))
                             .arg(denylist)
                             .toStdString());
            testkit::CapturedLog log;
            const auto groups = FreezePlanner::groups({"com.example.Terminal"}, apps, table,
                                                      Config(), kSelf, c.own, denylist);
            ASSERT_EQ(groups.size(), 1u);
            EXPECT_EQ(groups[0].pids, c.pids);
            // Each kept pid must carry an identity, and the size check after the loop rules out
            // identities for skipped pids.
            for (const qint32 pid : c.pids) {
                EXPECT_TRUE(groups[0].identities.contains(pid)) << pid;
            }
            EXPECT_EQ(groups[0].identities.size(), c.pids.size());
            EXPECT_EQ(log.lines(), c.lines);
        }
    }
}

TEST(FreezePlanner, GroupsFollowEachApplicationsTree) {
    testkit::CapturedLog log;
    Config settings;
    settings.agentList = {"com.example.Agent"};
    // Chat runs twice under different policies, Agent is on the agent list, and AllGone's only
    // process is already stopped.
    const std::vector<RunningApp> apps = {
        app(100, "com.example.Editor", "Editor"),
        app(200, "com.example.Chat", "Chat", Policy::accessory),
        app(300, "com.example.Chat", "Chat 2"),
        app(400, "com.google.Chrome", "Chrome"),
        app(500, "com.example.Agent", "Agent"),
        app(600, "com.apple.MobileSMS", "Messages"),
        app(700, "com.example.AllGone", "All Gone"),
    };
    // Editor's tree is 100 → 101 (imagent) → 102 and 100 → 103 (stopped) → 104. Pid 201 has two
    // rows, the later one claiming parent 999. Missing and NoRow have neither a running app nor
    // rows.
    const std::vector<ProcessEntry> table = {
        row(100, 1, "editor"),          row(101, 100, "imagent"), row(102, 101, "helper"),
        row(103, 100, "stopped", true), row(104, 103, "child"),   row(200, 1, "chat"),
        row(201, 200, "worker"),        row(300, 1, "chat"),      row(301, 300),
        row(201, 999, "duplicate"),     row(400, 1, "chrome"),    row(700, 1, "gone", true),
    };
    // The request repeats Editor and names identifiers with no running app; neither produces a
    // group or a log line.
    const auto groups =
        FreezePlanner::groups({"com.example.Editor", "com.example.Chat", "com.example.Editor",
                               "com.google.Chrome", "com.example.Agent", "com.apple.MobileSMS",
                               "com.example.Missing", "com.example.AllGone", "com.example.NoRow"},
                              apps, table, settings, kSelf, {}, true);
    // Four groups remain, in request order: Editor, Chat, Chrome and AllGone. Agent and Messages
    // are refused with one log line each.
    ASSERT_EQ(groups.size(), 4u);

    // Messaging and already stopped pids are left out, their children kept.
    EXPECT_EQ(groups[0].bundleId, "com.example.Editor");
    EXPECT_EQ(groups[0].name, "Editor");
    // 101 and 103 are skipped, but their children 102 and 104 stay, in breadth-first order.
    EXPECT_EQ(groups[0].pids, (std::vector<qint32>{100, 102, 104}));
    // Expected parents come from the table even when the parent is itself skipped, so 102 expects
    // 101 and 104 expects 103.
    EXPECT_EQ(groups[0].expectedParents,
              (std::unordered_map<qint32, qint32>{{100, 1}, {102, 101}, {104, 103}}));
    // The identity follows the row builder: 104 × 10 = 1040.
    EXPECT_EQ(groups[0].identities.at(104), (ProcessIdentity{1040, 104, "boot"}));

    // Every instance, whatever its policy; the first row of a pid wins; the first app names it.
    EXPECT_EQ(groups[1].name, "Chat");
    // Both Chat instances contribute their trees, 200's first. The accessory policy that keeps an
    // app out of the automatic candidates plays no part here.
    EXPECT_EQ(groups[1].pids, (std::vector<qint32>{200, 201, 300, 301}));
    // The first row for 201 wins, so its parent is 200 and not the 999 of the later duplicate.
    EXPECT_EQ(groups[1].expectedParents.at(201), 200);

    // A freeze list entry on the built-in list is frozen all the same.
    EXPECT_EQ(groups[2].bundleId, "com.google.Chrome");
    // Every process skipped still makes a group.
    EXPECT_EQ(groups[3].bundleId, "com.example.AllGone");
    EXPECT_TRUE(groups[3].pids.empty());

    // Lines come in processing order: Editor's two skips, the refusals of Agent and Messages, then
    // AllGone's stopped root.
    EXPECT_EQ(log.lines(),
              (std::vector<QString>{
                  "info: freeze: pid 101 (imagent) carries the phone alerts; skipped",
                  "info: freeze: pid 103 of Editor is already stopped, not ours; skipped",
                  "info: freeze: com.example.Agent is on the denylist, skipped",
                  "info: freeze: com.apple.MobileSMS carries the phone alerts, skipped",
                  "info: freeze: pid 700 of All Gone is already stopped, not ours; skipped",
              }));
}

TEST(FreezePlanner, WithoutTheDenylistOnlyMessagingIsRefused) {
    testkit::CapturedLog log;
    const std::vector<RunningApp> apps = {app(10, "com.docker.docker", "Docker"),
                                          app(20, "com.apple.MobileSMS", "Messages"),
                                          app(30, "com.example.NoRow", "No Row")};
    // The denylist flag is off, so Docker is planned. The phone-alert refusal still applies, both
    // to the Messages app and to the process named Messages under Docker.
    const auto groups = FreezePlanner::groups(
        {"com.docker.docker", "com.apple.MobileSMS", "com.example.NoRow"}, apps,
        {row(10, 1), row(11, 10, "Messages")}, Config(), kSelf, {}, false);
    ASSERT_EQ(groups.size(), 2u);
    // Pid 11, named Messages, is dropped from Docker's tree, leaving only its root.
    EXPECT_EQ(groups[0].pids, std::vector<qint32>{10});
    // A pid the snapshot does not know is kept, with nothing to prove it by.
    EXPECT_EQ(groups[1].pids, std::vector<qint32>{30});
    EXPECT_TRUE(groups[1].expectedParents.empty());
    EXPECT_TRUE(groups[1].identities.empty());
    EXPECT_EQ(log.lines(),
              (std::vector<QString>{
                  "info: freeze: pid 11 (Messages) carries the phone alerts; skipped",
                  "info: freeze: com.apple.MobileSMS carries the phone alerts, skipped"}));

    // With it, the application's own identifiers are refused too.
    log.clear();
    Config settings;
    settings.agentList = {};
    // The current and former identifiers, Docker, and any identifier under com.apple. are
    // denylisted even with an empty agent list.
    for (const QString& id : {kSelf, QString(FreezePlanner::kFormerBundleId),
                              QStringLiteral("com.docker.docker"), QStringLiteral("com.apple.x")}) {
        EXPECT_TRUE(FreezePlanner::isDenylisted(id, settings, kSelf)) << id.toStdString();
    }
    // The Apple match needs the dot: "com.applex." does not count.
    EXPECT_FALSE(FreezePlanner::isDenylisted("com.applex.y", settings, kSelf));
}

} // namespace
} // namespace wyndlark
