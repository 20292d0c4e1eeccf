/*
 * Tests SudoersPolicy: which rule lines grant a command without a password, how several rules
 * combine, and refusing a rule file that others may write. Also tests the simulated machine's
 * sudo, which reads its rule from the machine's /etc/sudoers.d/wyndlark. That sudo lists or runs
 * only allowed commands found inside the machine, runs them in its own process, and refuses
 * instead of prompting. The allows helper turns a space-separated command line into the command
 * and argument list the policy matches on.
 */
#include "platform/machine/PowerSettings.h"
#include "platform/machine/SudoersPolicy.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wyndlark;
using platform::SudoersPolicy;

namespace {

// A comment line and then one rule for alice granting four pmset command lines, each with fixed
// arguments. The sudo tests reuse it with alice replaced by root.
const char* const kInstalledRule =
    "# Installed by scripts/install.sh\n"
    "alice ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a "
    "disablesleep 0, /usr/bin/pmset -b lowpowermode 1, /usr/bin/pmset -b lowpowermode 0\n";

// Splits on spaces and drops empty words; the first word is the command path. For example,
// "/usr/bin/pmset -a disablesleep 1" gives command /usr/bin/pmset and arguments -a, disablesleep,
// 1. The user defaults to alice with uid 501.
bool allows(const SudoersPolicy& policy, const QString& commandLine, const QString& user = "alice",
            uid_t uid = 501) {
    QStringList words = commandLine.split(u' ', Qt::SkipEmptyParts);
    const QString command = words.takeFirst();
    return policy.allowsWithoutPassword(user, uid, command, words);
}

} // namespace

TEST(SudoersPolicy, TheInstalledRuleAllowsExactlyTheFourPmsetCommands) {
    const SudoersPolicy policy = SudoersPolicy::parse(kInstalledRule);
    for (const QString allowed :
         {"/usr/bin/pmset -a disablesleep 1", "/usr/bin/pmset -a disablesleep 0",
          "/usr/bin/pmset -b lowpowermode 1", "/usr/bin/pmset -b lowpowermode 0"}) {
        EXPECT_TRUE(allows(policy, allowed)) << allowed.toStdString();
    }
    // Each is refused: an extra or missing argument, no arguments, another flag, another program,
    // and /usr/bin//pmset. That last one names the same file but not the same text, so matching is
    // by exact path.
    for (const QString denied :
         {"/usr/bin/pmset -a disablesleep 1 extra", "/usr/bin/pmset -a disablesleep",
          "/usr/bin/pmset", "/usr/bin/pmset -g", "/usr/bin/pmset -c disablesleep 1",
          "/bin/sh -c id", "/usr/bin//pmset -a disablesleep 1"}) {
        EXPECT_FALSE(allows(policy, denied)) << denied.toStdString();
    }
    // bob, uid 502, is named nowhere in the rule.
    EXPECT_FALSE(allows(policy, "/usr/bin/pmset -a disablesleep 1", "bob", 502));
}

TEST(SudoersPolicy, GrantsOnlyWhatItUnderstandsAndTheLastMatchDecides) {
    struct Case {
        const char* rule;
        const char* command;
        bool allowed;
    };
    const std::vector<Case> cases = {
        // A command without arguments allows any; "" allows none.
        {"alice ALL=(root) NOPASSWD: /usr/bin/pmset", "/usr/bin/pmset -g", true},
        {"alice ALL=(root) NOPASSWD: /usr/bin/pmset \"\"", "/usr/bin/pmset -g", false},
        {"alice ALL=(root) NOPASSWD: /usr/bin/pmset \"\"", "/usr/bin/pmset", true},
        // A password is asked for unless NOPASSWD holds for the command; tags carry on.
        {"alice ALL=(root) /usr/bin/pmset", "/usr/bin/pmset -g", false},
        {"alice ALL=(root) NOPASSWD: /bin/a, /usr/bin/pmset", "/usr/bin/pmset -g", true},
        {"alice ALL=(root) NOPASSWD: /bin/a, PASSWD: /usr/bin/pmset", "/usr/bin/pmset -g", false},
        {"alice ALL=(root) NOPASSWD: /usr/bin/pmset\nalice ALL=(root) PASSWD: /usr/bin/pmset",
         "/usr/bin/pmset -g", false},
        // Users by name, uid, list or ALL; run-as must be root; the host must be ALL.
        {"#501 ALL=NOPASSWD: /usr/bin/pmset", "/usr/bin/pmset -g", true},
        {"bob, alice ALL=(ALL:ALL) NOPASSWD: /usr/bin/pmset", "/usr/bin/pmset -g", true},
        {"ALL ALL=(root) NOPASSWD: /usr/bin/pmset", "/usr/bin/pmset -g", true},
        {"alice ALL=(operator) NOPASSWD: /usr/bin/pmset", "/usr/bin/pmset -g", false},
        {"alice laptop=(root) NOPASSWD: /usr/bin/pmset", "/usr/bin/pmset -g", false},
        // Nothing broad, expanded or aliased is granted.
        {"alice ALL=(ALL) NOPASSWD: ALL", "/usr/bin/pmset -g", false},
        {"alice ALL=(root) NOPASSWD: /usr/bin/*", "/usr/bin/pmset -g", false},
        {"alice ALL=(root) NOPASSWD: /usr/bin/pmset -a *", "/usr/bin/pmset -a x", false},
        {"alice ALL=(root) NOPASSWD: /usr/bin/../bin/pmset", "/usr/bin/../bin/pmset", false},
        {"Cmnd_Alias P = /usr/bin/pmset\nalice ALL=(root) NOPASSWD: P", "/usr/bin/pmset -g", false},
        // Comments and continued lines.
        {"# alice ALL=(root) NOPASSWD: /usr/bin/pmset", "/usr/bin/pmset -g", false},
        {"alice ALL=(root) NOPASSWD: /bin/a, \\\n /usr/bin/pmset # any", "/usr/bin/pmset -g", true},
    };
    // Each rule is parsed on its own, so cases cannot affect one another.
    for (const auto& c : cases) {
        EXPECT_EQ(allows(SudoersPolicy::parse(c.rule), c.command), c.allowed)
            << c.rule << " / " << c.command;
    }
}

TEST(SudoersPolicy, RefusesARuleFileOthersMayWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wyndlark");
    // A missing file reads as a policy with no rules rather than as an error.
    EXPECT_TRUE(SudoersPolicy::read(path, ::getuid()).has_value()) << "no file, no rule";
    // 0646 sets the other-write bit, so the read must be refused with that exact message.
    testkit::writeFile(path, kInstalledRule, 0646);
    const auto refused = SudoersPolicy::read(path, ::getuid());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), path + " is world writable");
    // At 0440 nobody can write the file, and the same rule is then read and applied.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0440), 0);
    const auto read = SudoersPolicy::read(path, ::getuid());
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(allows(*read, "/usr/bin/pmset -a disablesleep 1"));
}

class SudoStandInTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(machine.error(), ""); }

    // Written at 0440, a mode that reading accepts.
    void writeRule(const QByteArray& rule) const {
        testkit::writeFile(machine.path("/etc/sudoers.d/wyndlark"), rule, 0440);
    }
    testkit::ProgramRun sudo(const QStringList& arguments) const {
        return testkit::runProgram(machine.path("/usr/bin/sudo"), arguments);
    }

    testkit::SimulatedMachine machine;
};

TEST_F(SudoStandInTest, RunsWhatTheRuleAllowsFromTheMachineAndRefusesTheRest) {
    // With no rule file yet, -n fails with sudo's password message instead of prompting.
    const testkit::ProgramRun noRule = sudo({"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"});
    EXPECT_EQ(noRule.status, 1);
    EXPECT_EQ(noRule.err, "sudo: a password is required\n");
    EXPECT_EQ(sudo({"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "0"}).status, 1);

    // The installed rule, now naming root instead of alice, lets the four pmset commands through.
    writeRule(QByteArray(kInstalledRule).replace("alice", "root"));
    const testkit::ProgramRun listed =
        sudo({"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "0"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "/usr/bin/pmset -a disablesleep 0\n");
    // -l only prints the allowed command line and exits 0; pmset is never started.
    EXPECT_TRUE(machine.commands("/usr/bin/pmset").empty()) << "listing runs nothing";

    EXPECT_EQ(sudo({"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}).status, 0);
    EXPECT_TRUE(platform::PowerSettings::read(machine.root())->sleepDisabled);
    const auto pmset = machine.commands("/usr/bin/pmset");
    ASSERT_EQ(pmset.size(), 1u);
    EXPECT_EQ(pmset.front().arguments, (QStringList{"-a", "disablesleep", "1"}));
    // The same pid in both logs shows that sudo replaced itself with pmset rather than starting a
    // child.
    EXPECT_EQ(pmset.front().pid, machine.commands("/usr/bin/sudo").back().pid)
        << "sudo became pmset";
    // The variable is dropped from the environment pmset runs with.
    EXPECT_FALSE(pmset.front().environment.contains("WYNDLARK_PLATFORM_ROOT"));

    EXPECT_EQ(sudo({"-n", "/usr/bin/pmset", "-g"}).status, 1);
    // Without -n the run is still refused rather than asking for a password.
    EXPECT_EQ(sudo({"/usr/bin/pmset", "-a", "disablesleep", "0"}).status, 1) << "never prompts";
    // A bare command name is refused even though the rule grants its full path.
    EXPECT_EQ(sudo({"-n", "pmset", "-a", "disablesleep", "0"}).status, 1);
    // None of the refused runs reached pmset; only the one allowed run did.
    EXPECT_EQ(machine.commands("/usr/bin/pmset").size(), 1u);
}

TEST_F(SudoStandInTest, NeverRunsAnythingOutsideTheMachine) {
    // /bin/echo exists on this computer, but not in the machine; a link out of it is refused too.
    ASSERT_TRUE(QFile::link("/bin/echo", machine.path("/usr/bin/escape")));
    // The rule grants both paths, so any refusal below comes from where the file lies, not from
    // the rule.
    writeRule("root ALL=(root) NOPASSWD: /bin/echo, /usr/bin/escape\n");
    const testkit::ProgramRun missing = sudo({"-n", "/bin/echo", "out"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    // The host's /bin/echo does not exist inside the machine, so sudo reports it as not found and
    // prints nothing.
    EXPECT_EQ(missing.err, "sudo: /bin/echo: command not found\n");
    const testkit::ProgramRun escaped = sudo({"-n", "/usr/bin/escape", "out"});
    // The link lies inside the machine but leads out of it, so it is refused without running.
    EXPECT_EQ(escaped.status, 1);
    EXPECT_EQ(escaped.out, "");
}
