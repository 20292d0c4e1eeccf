/*
 * Tests LaunchdBackstop, which installs a launchd agent whose script checks the bundle with
 * codesign against a pinned requirement before handing over to bash, at load and every 60 seconds.
 * The fixture places LaunchAgents and the bundle in a temporary home, uses a ScriptedPin whose
 * answer or failure each test sets, and runs launchctl through CancellableCommand on a
 * SimulatedMachine; launchctlRuns lists those runs by subcommand. Arming loads the job with
 * bootout and bootstrap from a candidate in the staging directory, then publishes it at plistPath.
 * When the plist on disk already matches, the arm asks launchctl print first and changes nothing
 * if the job is loaded. The tests cover the first arm, the unchanged rearm, reloading, a new pin,
 * refusals, failed bootstrap, publish or print, and sweeping.
 */
#include "app/backstop/LaunchdBackstop.h"

#include "app/backstop/CodeRequirementPin.h"
#include "app/process/CancellableCommand.h"

#include "app/process/ShellError.h"
#include "platform/PlatformRoot.h"
#include "platform/PropertyListSerialization.h"
#include "platform/UnifiedLog.h"
#include "platform/machine/LaunchdDomain.h"
#include "support/SimulatedMachine.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wyndlark {
namespace {

using Dictionary = platform::PropertyListValue::Dictionary;

// A test label, distinct from the default label checked at the end.
const QString kLabel = QStringLiteral("app.test.Wyndlark.backstop");
// The pin's default answer, which becomes the script's first positional argument in
// ProgramArguments.
const QString kRequirement = QStringLiteral("identifier \"app.test.Wyndlark\" and anchor apple "
                                            "generic and certificate leaf[subject.OU] = \"T1\"");

// Returns 0 when stat fails. A changed inode shows the plist was replaced by a rename rather than
// left in place.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A pin that answers what the test says.
class ScriptedPin final : public BundlePinning {
public:
    // A scripted failure takes precedence over the answer.
    std::expected<QString, CodeRequirement::CheckError> requirement(const QString&) const override {
        if (failure) {
            return std::unexpected(*failure);
        }
        return answer;
    }

    QString answer = kRequirement;
    std::optional<CodeRequirement::CheckError> failure;
};

// The application's runner, except that launchctl print cannot be launched.
class PrintRefusingRunner final : public CommandRunning {
public:
    Result run(QString exe, QStringList args, runtime::Seconds timeout, StopPolicy stop,
               std::optional<RecoveryLockHandle> holding,
               runtime::CancellationToken cancel) const override {
        // A print is refused without running anything, with the same ShellError shape a missing
        // executable gives. Every other subcommand goes to the real runner.
        if (args.value(0) == u"print") {
            co_return std::unexpected(
                CommandError(ShellError{exe, QStringLiteral("no such file")}));
        }
        auto run = m_runner.run(std::move(exe), std::move(args), timeout, stop, std::move(holding),
                                std::move(cancel));
        co_return co_await run;
    }

private:
    CancellableCommand m_runner;
};

// The agent armed on a fresh simulated machine: the real launchctl stand-in behind the
// application's command runner, a pin that answers what the test says.
class LaunchdBackstopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_machine.error(), "");
        // Starts from an empty environment, then points the two paths the backstop uses into the
        // temporary home.
        m_paths = Paths::fromEnvironment(QProcessEnvironment());
        m_paths.launchAgents = m_home.path() + QStringLiteral("/LaunchAgents");
        m_paths.appBundle = m_home.path() + QStringLiteral("/Wyndlark.app");
        m_bundle = m_paths.appBundle;
        ASSERT_TRUE(QDir().mkpath(m_bundle + QStringLiteral("/Contents/Resources")));
        // An empty backstop.sh is enough, but it must exist, or the arm refuses the bundle.
        QFile script(m_bundle + QStringLiteral("/Contents/Resources/backstop.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        m_previousSink = platform::UnifiedLog::setSink(m_log);
    }
    void TearDown() override { platform::UnifiedLog::setSink(m_previousSink); }

    // Built afresh per arm, so a change to m_pin takes effect on the next arm.
    LaunchdBackstop backstop() { return backstop(m_runner); }
    LaunchdBackstop backstop(const CommandRunning& runner) {
        // The uid selects the gui/<uid> domain that domain() also inspects.
        return LaunchdBackstop(m_paths, m_pin, runner, m_bundle, kLabel, ::getuid());
    }

    std::expected<void, BackstopError> arm(LaunchdBackstop agent) {
        return QCoro::waitFor(agent.arm());
    }

    // The launchctl runs so far, each as its subcommand.
    std::vector<QString> launchctlRuns() const {
        std::vector<QString> runs;
        for (const auto& entry : m_machine.commands(QStringLiteral("/bin/launchctl"))) {
            runs.push_back(entry.arguments.value(0));
        }
        return runs;
    }

    [[nodiscard]] QString plistPath() const {
        return m_paths.launchAgents + u'/' + kLabel + QStringLiteral(".plist");
    }
    [[nodiscard]] Dictionary wanted() const {
        // The exact dictionary the current pin should produce, compared against both the published
        // file and the loaded job.
        return LaunchdBackstop::plistDictionary(kLabel, BackstopTarget{m_bundle, m_pin.answer});
    }
    [[nodiscard]] platform::LaunchdDomain domain() const {
        return platform::LaunchdDomain(m_machine.root(),
                                       QStringLiteral("gui/") + QString::number(::getuid()));
    }
    // The backstop's job as loaded in the domain; absent when it is not loaded.
    [[nodiscard]] std::optional<platform::LaunchdDomain::Loaded> job() const {
        // An empty optional means the label is not loaded in the domain.
        return domain().job(kLabel).value();
    }

    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_home;
    Paths m_paths;
    QString m_bundle;
    ScriptedPin m_pin;
    CancellableCommand m_runner;
    std::shared_ptr<platform::RecordingLogSink> m_log =
        std::make_shared<platform::RecordingLogSink>();
    std::shared_ptr<platform::UnifiedLogSink> m_previousSink;
};

// The script's size is pinned to the byte, so any edit to it fails here. It must be one line to
// serve as a single sh -c argument.
TEST(LaunchdBackstopScriptTest, TheAgentScriptIsOneLineOf443Bytes) {
    const QString& script = LaunchdBackstop::kAgentScript;
    EXPECT_EQ(script.toUtf8().size(), 443);
    EXPECT_FALSE(script.contains(u'\n'));
    EXPECT_EQ(script.count(QStringLiteral("\\n")), 2) << "backslash and n, for printf and tr";
    // $1 is the requirement and $2 the bundle, matching the order "sh", requirement, bundle that
    // follows the script in ProgramArguments, where "sh" becomes $0.
    EXPECT_TRUE(script.startsWith(QStringLiteral(
        "r=\"$(/usr/bin/codesign --verify --strict \"-R=$1\" \"$2\" 2>&1)\" && exec /bin/bash")));
    EXPECT_TRUE(
        script.endsWith(QStringLiteral(">> \"$HOME/Library/Logs/Wyndlark/wyndlark.log\"; exit 1")));
}

TEST(LaunchdBackstopScriptTest, ThePropertyListHasFourKeysAndSixArguments) {
    const Dictionary plist = LaunchdBackstop::plistDictionary(
        QStringLiteral("l"), BackstopTarget{QStringLiteral("/b.app"), QStringLiteral("req")});
    EXPECT_EQ(plist,
              (Dictionary{
                  {QStringLiteral("Label"), "l"},
                  {QStringLiteral("ProgramArguments"),
                   platform::PropertyListValue::Array{
                       "/bin/sh", "-c", LaunchdBackstop::kAgentScript, "sh", "req", "/b.app"}},
                  {QStringLiteral("RunAtLoad"), true},
                  {QStringLiteral("StartInterval"), 60},
              }));
    // LoadedJob keeps only the program arguments and the interval, the parts a later arm compares.
    EXPECT_EQ(
        LoadedJob::fromPlist(plist),
        (LoadedJob{{"/bin/sh", "-c", LaunchdBackstop::kAgentScript, "sh", "req", "/b.app"}, 60}));
}

TEST_F(LaunchdBackstopTest, FirstArmWritesLoadsAndPublishesTheExactScript) {
    ASSERT_TRUE(arm(backstop()).has_value());

    QFile file(plistPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    // The shell's &, > and quote characters must survive XML escaping as entities.
    EXPECT_TRUE(xml.contains("2&gt;&amp;1)\" &amp;&amp; exec /bin/bash")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("&gt;&gt; \"$HOME/Library/Logs/Wyndlark/wyndlark.log\""));
    const auto onDisk = platform::PropertyListSerialization::propertyList(xml);
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(*onDisk, platform::PropertyListValue(wanted()));
    // The script round-trips through the file unchanged.
    EXPECT_EQ(onDisk->as<Dictionary>()->at(QStringLiteral("ProgramArguments")).stringList()->at(2),
              LaunchdBackstop::kAgentScript);

    // Nothing was on disk, so nothing was asked of launchd before the reload.
    EXPECT_EQ(launchctlRuns(), std::vector<QString>({"bootout", "bootstrap"}));
    const auto loaded = job();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->plist, wanted());
    // The staging directory is removed once the job is published.
    EXPECT_FALSE(QFileInfo::exists(backstop().stagingDirectory()));
}

TEST_F(LaunchdBackstopTest, ASecondArmPrintsOnceAndChangesNothing) {
    ASSERT_TRUE(arm(backstop()).has_value());
    // The inode and loadId are recorded so the second arm can be shown to rewrite and reload
    // nothing.
    const ino_t before = inodeOf(plistPath());
    const auto loadId = job()->loadId;

    ASSERT_TRUE(arm(backstop()).has_value());
    EXPECT_EQ(launchctlRuns(), std::vector<QString>({"bootout", "bootstrap", "print"}));
    EXPECT_EQ(inodeOf(plistPath()), before);
    EXPECT_EQ(job()->loadId, loadId);
}

TEST_F(LaunchdBackstopTest, AnUnloadedJobIsReloadedAndTheSameListRenamedOverItself) {
    ASSERT_TRUE(arm(backstop()).has_value());
    const ino_t before = inodeOf(plistPath());
    // The job is booted out behind the backstop's back, while its plist stays on disk.
    ASSERT_TRUE(domain().bootout(kLabel).has_value());

    ASSERT_TRUE(arm(backstop()).has_value());
    // Print finds no job, so the arm reloads. The identical list is renamed over the old file,
    // which gives it a new inode.
    EXPECT_EQ(launchctlRuns(),
              std::vector<QString>({"bootout", "bootstrap", "print", "bootout", "bootstrap"}));
    EXPECT_NE(inodeOf(plistPath()), before);
    EXPECT_TRUE(job().has_value());
}

TEST_F(LaunchdBackstopTest, ANewPinReplacesTheAgentWithoutAskingLaunchdFirst) {
    ASSERT_TRUE(arm(backstop()).has_value());
    // The plist that would now be written differs from the one on disk, so the arm skips print and
    // goes straight to bootout and bootstrap.
    m_pin.answer = QStringLiteral("identifier \"app.test.Wyndlark\"");

    ASSERT_TRUE(arm(backstop()).has_value());
    EXPECT_EQ(launchctlRuns(),
              std::vector<QString>({"bootout", "bootstrap", "bootout", "bootstrap"}));
    EXPECT_EQ(job()->plist, wanted());
    QFile file(plistPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(platform::PropertyListSerialization::propertyList(file.readAll()),
              platform::PropertyListValue(wanted()));
}

TEST_F(LaunchdBackstopTest, ABundleWithoutTheScriptIsRefusedBeforeAnythingChanges) {
    QFile::remove(m_bundle + QStringLiteral("/Contents/Resources/backstop.sh"));
    const auto armed = arm(backstop());
    ASSERT_FALSE(armed.has_value());
    // The error names the missing path. No launchctl ran, and LaunchAgents was not even created.
    EXPECT_EQ(armed.error().description(),
              QStringLiteral("backstop.sh is not sealed in the app bundle at ") + m_bundle +
                  QStringLiteral("/Contents/Resources/backstop.sh; run scripts/install.sh"));
    EXPECT_TRUE(launchctlRuns().empty());
    EXPECT_FALSE(QFileInfo::exists(m_paths.launchAgents));
}

TEST_F(LaunchdBackstopTest, ABundleThatCannotBePinnedIsRefused) {
    // The pin's own verify error is kept inside CannotPin and quoted in the description.
    m_pin.failure = CodeRequirement::CheckError{
        CodeRequirement::VerifyError{m_bundle, QStringLiteral("r"), QStringLiteral("tampered")}};
    const auto armed = arm(backstop());
    ASSERT_FALSE(armed.has_value());
    EXPECT_EQ(armed.error().description(),
              QStringLiteral("the recovery agent cannot pin ") + m_bundle + QStringLiteral(": ") +
                  m_bundle +
                  QStringLiteral(" does not satisfy the code requirement r: tampered. Reinstall "
                                 "with scripts/install.sh"));
    const auto* pin = armed.error().as<BackstopError::CannotPin>();
    ASSERT_NE(pin, nullptr);
    EXPECT_NE(pin->error.as<CodeRequirement::VerifyError>(), nullptr) << "the check's own error";
    EXPECT_TRUE(launchctlRuns().empty());
}

TEST_F(LaunchdBackstopTest, AFailedBootstrapLeavesTheOldListAndNoCandidate) {
    ASSERT_TRUE(arm(backstop()).has_value());
    QFile file(plistPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    m_pin.answer = QStringLiteral("identifier \"other\"");
    // Only bootstrap fails, with status 5, after bootout has already run.
    m_machine.setFault(QStringLiteral("launchctl"),
                       R"({"args":["bootstrap"],"status":5,
                           "stderr":"Bootstrap failed: 5: Input/output error\n"})");

    const auto armed = arm(backstop());
    ASSERT_FALSE(armed.has_value());
    // The description carries the status and the trimmed stderr.
    EXPECT_EQ(armed.error().description(),
              QStringLiteral("launchctl bootstrap failed (5): Bootstrap failed: 5: Input/output "
                             "error"));
    ASSERT_NE(armed.error().as<BackstopError::BootstrapFailed>(), nullptr);
    EXPECT_EQ(armed.error().as<BackstopError::BootstrapFailed>()->status, 5);
    QFile after(plistPath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The published plist is left untouched and the candidate is removed, but the job stays
    // unloaded because bootout already ran.
    EXPECT_EQ(after.readAll(), old);
    EXPECT_FALSE(QFileInfo::exists(backstop().stagingDirectory()));
    EXPECT_FALSE(job().has_value()) << "booted out until the next arm";
}

TEST_F(LaunchdBackstopTest, APublishThatFailsIsReportedWithTheJobLoadedFromTheCandidate) {
    // A directory at plistPath blocks publishing after the job has already been loaded from the
    // candidate.
    ASSERT_TRUE(QDir().mkpath(plistPath() + QStringLiteral("/in-the-way")));
    const auto armed = arm(backstop());
    ASSERT_FALSE(armed.has_value());
    EXPECT_TRUE(armed.error().description().startsWith(
        QStringLiteral("backstop agent loaded but its plist could not be published to ") +
        plistPath() + QStringLiteral(": ")))
        << armed.error().description().toStdString();
    EXPECT_TRUE(job().has_value());
    EXPECT_FALSE(QFileInfo::exists(backstop().stagingDirectory()));
}

TEST_F(LaunchdBackstopTest, APrintThatCannotRunEndsTheArmWithItsError) {
    ASSERT_TRUE(arm(backstop()).has_value());
    const PrintRefusingRunner refusingPrint;
    // The first arm published a matching plist, so this arm runs print first and stops when print
    // cannot run.
    const auto armed = arm(backstop(refusingPrint));
    ASSERT_FALSE(armed.has_value());
    const auto* commandError = armed.error().as<CommandError>();
    ASSERT_NE(commandError, nullptr) << "carried as it came";
    // The runner's error is carried unchanged as the arm's error and gives its description.
    EXPECT_EQ(*commandError,
              CommandError(ShellError{platform::path(QStringLiteral("/bin/launchctl")),
                                      QStringLiteral("no such file")}));
    EXPECT_EQ(armed.error().description(), commandError->description());
    // The refused print never reached launchctl, so only the first arm's runs are listed.
    EXPECT_EQ(launchctlRuns(), std::vector<QString>({"bootout", "bootstrap"}));
}

TEST_F(LaunchdBackstopTest, LeftoverCandidatesAreSweptAndOtherFilesKept) {
    const LaunchdBackstop agent = backstop();
    ASSERT_TRUE(QDir().mkpath(agent.stagingDirectory()));
    // Files named with the label and ".candidate-" are removed, whether in staging or in
    // LaunchAgents.
    const QStringList leftovers = {
        agent.stagingDirectory() + u'/' + kLabel + QStringLiteral(".candidate-OLD.plist"),
        m_paths.launchAgents + u'/' + kLabel + QStringLiteral(".candidate-anything"),
    };
    // Unrelated files in the same directories must survive the sweep.
    const QStringList kept = {
        agent.stagingDirectory() + QStringLiteral("/notes.txt"),
        m_paths.launchAgents + QStringLiteral("/other.agent.plist"),
    };
    for (const QString& path : leftovers + kept) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(arm(backstop()).has_value());
    for (const QString& path : leftovers) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    for (const QString& path : kept) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST_F(LaunchdBackstopTest, ReadsTheJobBackFromTheStandInsPrint) {
    ASSERT_TRUE(arm(backstop()).has_value());
    const QString printed = domain().print(*job()).value();
    // The printed job contains a nested environment block, which fromPrint must pass over to yield
    // the same LoadedJob as the plist.
    EXPECT_TRUE(printed.contains(QStringLiteral("\tdefault environment = {\n\t\tPATH")))
        << "a block the reader must pass over";
    EXPECT_EQ(LoadedJob::fromPrint(printed), LoadedJob::fromPlist(wanted()));
}

// With only paths given, the agent takes the installed bundle, the default label, a plist and a
// hidden staging directory named after that label in LaunchAgents, and the current uid.
TEST(LaunchdBackstopDefaultsTest, OutsideAnAppBundleTheAgentRunsTheInstalledBundle) {
    Paths paths;
    paths.launchAgents = QStringLiteral("/home/u/Library/LaunchAgents");
    paths.appBundle = QStringLiteral("/home/u/Applications/Wyndlark.app");
    const CodeRequirementPin pin;
    const CancellableCommand runner;
    const LaunchdBackstop agent(paths, pin, runner);
    EXPECT_EQ(agent.bundle(), paths.appBundle);
    EXPECT_EQ(agent.label(), QStringLiteral("app.wyndlark.Wyndlark.backstop"));
    EXPECT_EQ(agent.plistPath(),
              QStringLiteral("/home/u/Library/LaunchAgents/app.wyndlark.Wyndlark.backstop.plist"));
    EXPECT_EQ(
        agent.stagingDirectory(),
        QStringLiteral("/home/u/Library/LaunchAgents/.app.wyndlark.Wyndlark.backstop.staging"));
    EXPECT_EQ(agent.uid(), ::getuid());
}

} // namespace
} // namespace wyndlark
