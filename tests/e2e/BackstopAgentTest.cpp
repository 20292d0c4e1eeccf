/*
 * Runs the backstop agent the way the simulated launchd would start it, against a small signed
 * bundle whose backstop.sh writes a mark file into HOME. The agent's program, arguments and
 * environment come from the job that LaunchdBackstop::plistDictionary describes, parsed back
 * through LaunchdJob. SetUp builds and signs the bundle and records its designated requirement.
 * Each test then either runs the agent and checks the mark, the log and the codesign calls the
 * machine recorded, or appends to the script after signing so the signature no longer matches. The
 * error line expected after tampering embeds codesign's own output, which codesignSays reproduces.
 */
#include "app/backstop/CodeRequirementPin.h"
#include "app/backstop/LaunchdBackstop.h"
#include "helperkit/CodeRequirement.h"
#include "platform/machine/LaunchdJob.h"
#include "platform/machine/RootLink.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

// Bundle identifier given to makeBundle; the job label in runAgent begins with the same text.
const QString kIdentifier = QStringLiteral("app.test.Wyndlark");

// A signed bundle whose recovery script leaves a mark, and the agent that runs it, started the
// way the simulated launchd starts it.
class BackstopAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty error means the simulated machine was set up; every later step runs tools under
        // its root.
        ASSERT_EQ(m_machine.error(), "");
        m_bundle = m_dir.path() + QStringLiteral("/Test.app");
        // The bundle's executable is /bin/true; what the agent runs here is the Resources script
        // written below.
        ASSERT_EQ(testkit::makeBundle(m_bundle, QStringLiteral("/bin/true"), kIdentifier,
                                      QStringLiteral("Wyndlark")),
                  "");
        ASSERT_TRUE(QDir().mkpath(m_bundle + QStringLiteral("/Contents/Resources")));
        QFile script(scriptPath());
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // runAgent sets HOME to the temporary folder, so a run of this script leaves the mark at
        // m_dir/ran, which the tests look for.
        script.write("echo ran > \"$HOME/ran\"\n");
        script.close();
        // Signing comes after the script is written so the signature covers it; appending to the
        // script later, as the tamper tests do, breaks it.
        ASSERT_EQ(
            testkit::signCode(m_bundle, testkit::developerIdentity(QStringLiteral("TESTTEAM01"))),
            "");
        // Read after signing: this requirement is pinned into the job and passed to codesign as
        // -R=.
        const auto requirement = CodeRequirement::designated(m_bundle);
        ASSERT_TRUE(requirement.has_value());
        m_requirement = *requirement;
    }

    [[nodiscard]] QString scriptPath() const {
        return m_bundle + QStringLiteral("/Contents/Resources/backstop.sh");
    }
    [[nodiscard]] QString logPath() const {
        return m_dir.path() + QStringLiteral("/Library/Logs/Wyndlark/wyndlark.log");
    }

    int runAgent() { return runAgent(m_machine); }
    // Takes the machine as a parameter so a test can run the same bundle and pin under a machine
    // with a different root.
    int runAgent(const testkit::SimulatedMachine& machine) {
        const auto job = platform::LaunchdJob::fromPlist(LaunchdBackstop::plistDictionary(
            QStringLiteral("app.test.Wyndlark.backstop"), BackstopTarget{m_bundle, m_requirement}));
        EXPECT_TRUE(job.has_value());
        QProcessEnvironment own;
        own.insert(QStringLiteral("HOME"), m_dir.path());
        QProcess agent;
        // The environment is resolved for this machine's root and the current uid, with HOME taken
        // from `own`.
        agent.setProcessEnvironment(job->environment(machine.root(), ::getuid(), own, {}));
        const auto root = platform::RootLink::make(machine.root());
        // Without a root link the program path cannot be resolved; the failure is reported and -1
        // returned, which no test expects as an exit code.
        if (!root) {
            ADD_FAILURE() << root.error().toStdString();
            return -1;
        }
        // mid(1) drops the first resolved argument, the program's own name, because QProcess
        // supplies that itself.
        agent.start(job->resolvedProgram(*root), job->resolvedArguments(*root).mid(1));
        EXPECT_TRUE(agent.waitForFinished(30000));
        return agent.exitCode();
    }

    // What codesign says about the bundle, as the agent folds it into its line.
    [[nodiscard]] QString codesignSays() const {
        QProcess codesign;
        // Merged channels capture what codesign prints on standard error as well as on standard
        // output.
        codesign.setProcessChannelMode(QProcess::MergedChannels);
        codesign.start(m_machine.path(QStringLiteral("/usr/bin/codesign")),
                       {QStringLiteral("--verify"), QStringLiteral("--strict"),
                        QStringLiteral("-R=") + m_requirement, m_bundle});
        codesign.waitForFinished(30000);
        QString text = QString::fromUtf8(codesign.readAll());
        // Trailing newlines are dropped and inner ones become spaces so the text fits inside one
        // log line, e.g. "a\nb\n" becomes "a b".
        while (text.endsWith(u'\n')) {
            text.chop(1);
        }
        return text.replace(u'\n', u' ');
    }

    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_dir;
    QString m_bundle;
    QString m_requirement;
};

// An intact bundle passes verification: exit 0, the mark exists, no log file is written, and
// codesign ran exactly once with the pinned requirement.
TEST_F(BackstopAgentTest, AnIntactBundleRunsItsRecoveryScript) {
    EXPECT_EQ(runAgent(), 0);
    EXPECT_TRUE(QFileInfo::exists(m_dir.path() + QStringLiteral("/ran")));
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    const auto runs = m_machine.commands(QStringLiteral("/usr/bin/codesign"));
    ASSERT_EQ(runs.size(), 1u) << "the stand-in behind /usr/bin/codesign checked it";
    EXPECT_EQ(runs.front().arguments,
              QStringList({QStringLiteral("--verify"), QStringLiteral("--strict"),
                           QStringLiteral("-R=") + m_requirement, m_bundle}));
}

TEST_F(BackstopAgentTest, ATamperedBundleLogsTheErrorLineAndRunsNothing) {
    QFile script(scriptPath());
    ASSERT_TRUE(script.open(QIODevice::Append));
    script.write("echo tampered\n");
    script.close();

    // Exit 1 and no mark: verification failed before backstop.sh could run.
    EXPECT_EQ(runAgent(), 1);

    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/ran")));
    QFile log(logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    const QString said = codesignSays();
    EXPECT_TRUE(said.contains(QStringLiteral("file modified: ") + scriptPath()))
        << said.toStdString();
    // Anchored at both ends, the pattern requires the log to hold exactly this one line: a UTC
    // timestamp, the error tag, the fixed wording and codesign's text escaped so it matches
    // literally.
    const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\[error\\] backstop agent: ") +
        QRegularExpression::escape(
            m_bundle +
            QStringLiteral(" does not satisfy the pinned code requirement; backstop.sh not run. "
                           "Reinstall Wyndlark (scripts/install.sh). codesign: ") +
            said) +
        QStringLiteral("\n$"));
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

// The machine's root is outside text to the agent's shell line: quotes, a line break or a command
// substitution in it must neither stop the agent nor run.
TEST_F(BackstopAgentTest, ARootThatMeansSomethingToAShellIsOnlyEverAPath) {
    const QString ran = m_dir.path() + QStringLiteral("/ran");
    const QString pwned = m_dir.path() + QStringLiteral("/pwned");
    // One name holds quotes and a line break, the other both forms of command substitution that
    // would touch a file after cd to HOME.
    for (const QString& name : {QStringLiteral("it's \"odd\"\nmachine"),
                                QStringLiteral("$(cd;touch pwned)`cd;touch pwned`")}) {
        SCOPED_TRACE(name.toStdString());
        // Removing the mark first makes each name prove its own run.
        QFile::remove(ran);
        const testkit::SimulatedMachine machine(0, name);
        ASSERT_EQ(machine.error(), "");

        EXPECT_EQ(runAgent(machine), 0);

        EXPECT_TRUE(QFileInfo::exists(ran));
        // The marker file can only appear in the temporary folder if a substitution in the root
        // was run by a shell.
        EXPECT_FALSE(QFileInfo::exists(pwned));
        EXPECT_FALSE(QFileInfo::exists(logPath()));
        // Each machine counts its own commands, so exactly one codesign run belongs to this name.
        EXPECT_EQ(machine.commands(QStringLiteral("/usr/bin/codesign")).size(), 1u);
    }
}

TEST_F(BackstopAgentTest, OutsideAnAppTheAgentPinsTheBundlesDesignatedRequirement) {
    // Outside an app bundle's own process the pin is the bundle's designated requirement, equal to
    // the one SetUp read.
    const auto pinned = CodeRequirementPin().requirement(m_bundle);
    ASSERT_TRUE(pinned.has_value()) << pinned.error().description().toStdString();
    EXPECT_EQ(*pinned, m_requirement);

    QFile script(scriptPath());
    ASSERT_TRUE(script.open(QIODevice::Append));
    script.write("echo tampered\n");
    script.close();
    // After the script changes, the pin is refused with a description naming the bundle.
    const auto refused = CodeRequirementPin().requirement(m_bundle);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().description().startsWith(
        m_bundle + QStringLiteral(" does not satisfy the code requirement ")))
        << refused.error().description().toStdString();
}

} // namespace
} // namespace wyndlark
