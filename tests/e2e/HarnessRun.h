#pragma once

#include "app/backstop/LaunchdBackstop.h"
#include "app/state/Config.h"
#include "app/state/Store.h"
#include "helperkit/HelperConstants.h"
#include "platform/AppService.h"
#include "runtime/posix/UniqueFd.h"
#include "support/EventLoop.h"
#include "support/RunningLaunchd.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::testkit {

// One run of the headless harness on the machine, fed commands on its standard input.
class Harness {
public:
    Harness(const SimulatedMachine& machine, const QString& home, const QString& state,
            const QString& fault = {}, bool noHelper = false) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WYNDLARK_PLATFORM_ROOT", machine.root());
        environment.insert("HOME", home);
        environment.insert("WYNDLARK_HOME", state);
        if (!fault.isEmpty()) {
            environment.insert("WYNDLARK_HARNESS_FAULT", fault);
        }
        if (noHelper) {
            environment.insert("WYNDLARK_HARNESS_NO_HELPER", "1");
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program(), {});
        EXPECT_TRUE(m_process.waitForStarted());
        EXPECT_TRUE(waitFor("ready")) << output().toStdString();
    }
    // Run by an application of the machine instead, as a child of the application's shell, which
    // runs `sleep` beside it: commands reach it through a FIFO, its output goes to a file.
    struct InsideApplication {
        QString bundleId;
        QString name;
    };
    Harness(const SimulatedMachine& machine, const QString& state,
            const InsideApplication& application) {
        const QString input = m_folder.filePath("input");
        const QString pidFile = m_folder.filePath("pid");
        m_outputFile = m_folder.filePath("output");
        EXPECT_EQ(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        // Opened for reading and writing, the FIFO never blocks the shell nor ends the input.
        const QString script = QStringLiteral("WYNDLARK_HOME=\"$4\" \"$0\" 0<>\"$1\" >\"$2\" & "
                                              "echo $! >\"$3\"; sleep 1000 & wait");
        EXPECT_EQ(
            machine.sim({"app", "install", application.bundleId, "--name", application.name, "--",
                         "/bin/sh", "-c", script, program(), input, m_outputFile, pidFile, state}),
            0);
        QString launched;
        EXPECT_EQ(machine.sim({"app", "launch", application.bundleId}, &launched), 0);
        m_applicationPid = launched.trimmed().toLongLong();
        EXPECT_TRUE(pumpUntil([&] {
            m_input = UniqueFd(
                ::open(QFile::encodeName(input).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            QFile pid(pidFile);
            m_pid = pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
            return m_input.isValid() && m_pid > 0;
        }));
        EXPECT_TRUE(waitFor("ready")) << output().toStdString();
    }
    ~Harness() {
        if (m_pid > 0) {
            ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        } else if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void send(const QByteArray& line) {
        if (m_input.isValid()) {
            const QByteArray command = line + '\n';
            EXPECT_EQ(
                ::write(m_input.get(), command.constData(), static_cast<size_t>(command.size())),
                command.size());
        } else {
            m_process.write(line + '\n');
        }
    }
    // Waits until a line starting with `prefix` was printed.
    bool waitFor(const QString& prefix,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return pumpUntil(
            [&] {
                read();
                return m_output.startsWith(prefix) || m_output.contains("\n" + prefix);
            },
            limit);
    }
    void killHard() {
        ::kill(static_cast<pid_t>(pid()), SIGKILL);
        m_process.waitForFinished();
    }
    [[nodiscard]] qint64 pid() const { return m_pid > 0 ? m_pid : m_process.processId(); }
    // The application that runs it, when one does.
    [[nodiscard]] qint64 applicationPid() const { return m_applicationPid; }
    // Everything printed so far.
    [[nodiscard]] const QString& output() {
        read();
        return m_output;
    }

private:
    static QString program() {
        return QCoreApplication::applicationDirPath() + "/wyndlark-session-harness";
    }
    void read() {
        if (m_outputFile.isEmpty()) {
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            return;
        }
        QFile file(m_outputFile);
        if (file.open(QIODevice::ReadOnly)) {
            m_output = QString::fromUtf8(file.readAll());
        }
    }

    QProcess m_process;
    QString m_output;
    QTemporaryDir m_folder;
    QString m_outputFile;
    UniqueFd m_input;
    qint64 m_pid = 0;
    qint64 m_applicationPid = 0;
};

// A machine with its launchd running the helper daemon (registered for the built bundle) and, once
// a session arms it, the backstop agent; the harness runs on it with a home and a state folder of
// its own.
class HarnessMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_machine.error(), "");
        // The machine's user is the harness's: Docker Desktop's socket lies in this home.
        m_previousHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        m_state = m_home.path() + "/state";
        m_paths = Paths::fromEnvironment([&] {
            QProcessEnvironment environment;
            environment.insert("WYNDLARK_HOME", m_state);
            return environment;
        }());
        ASSERT_TRUE(platform::AppService::daemon(HelperConstants::plistName(),
                                                 QString::fromUtf8(build::kBuildBundle))
                        .registerService()
                        .has_value());
        m_launchd = std::make_unique<RunningLaunchd>(m_machine.root(), m_home.path(), m_state);
        ASSERT_TRUE(m_launchd->isRunning());
    }
    void TearDown() override {
        m_launchd.reset();
        qputenv("HOME", m_previousHome);
    }

    std::unique_ptr<Harness> harness(const QString& fault = {}, bool noHelper = false) {
        return std::make_unique<Harness>(m_machine, m_home.path(), m_state, fault, noHelper);
    }
    // `wyndlark-sim ARGS` on the machine, `input` on its standard input, which must succeed; its
    // output.
    QString sim(const QStringList& arguments, const QByteArray& input = {}) const {
        QString output;
        EXPECT_EQ(m_machine.sim(arguments, &output, input), 0)
            << arguments.join(' ').toStdString() << ": " << output.toStdString();
        return output;
    }
    [[nodiscard]] QString show() const { return sim({"show"}); }
    // Waits until `wyndlark-sim show` prints every one of the lines; `last` keeps its last print
    // for the failure message. The restores after a change each finish in their own time, so a
    // test waits for all that it asserts, not for one of them.
    [[nodiscard]] bool showHolds(const QStringList& lines, QString& last,
                                 std::chrono::milliseconds limit = kStateLimit) const {
        return pumpUntil(
            [&] {
                last = show();
                return std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
                    return last.contains("\n" + line + "\n");
                });
            },
            limit);
    }
    [[nodiscard]] std::optional<RuntimeState> journal() const {
        auto loaded = Store(m_paths).loadState();
        return loaded ? loaded->value_or(RuntimeState()) : std::optional<RuntimeState>();
    }
    void writeConfig(const Config& config) const {
        ASSERT_TRUE(QDir().mkpath(m_state));
        ASSERT_TRUE(Store(m_paths).write(config, Store(m_paths).location(Store::configFileName)));
    }
    [[nodiscard]] bool sessionFileExists() const {
        return QFile::exists(Store(m_paths).location(Store::sessionFileName));
    }
    // The application's log so far.
    [[nodiscard]] QString log() const {
        QFile file(m_state + "/Logs/wyndlark.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Time passes: the session on disk, if any, has expired.
    void expireSession() const {
        const Store store(m_paths);
        auto session = store.loadSession();
        if (session && *session) {
            Session expired = **session;
            expired.endsAt = runtime::Clock::live().now() - runtime::Seconds(5);
            ASSERT_TRUE(store.write(expired, store.location(Store::sessionFileName)));
        }
    }
    // The next interval of the agent, without its minute: launchd loads the job afresh, which
    // runs it at once.
    void runAgentNow() const {
        const QString domain = "gui/" + QString::number(::getuid());
        const QString plist =
            m_paths.launchAgents + "/" + LaunchdBackstop::defaultLabel() + ".plist";
        ASSERT_TRUE(QFile::exists(plist));
        QProcess::execute(m_machine.path("/bin/launchctl"),
                          {"bootout", domain + "/" + LaunchdBackstop::defaultLabel()});
        ASSERT_EQ(QProcess::execute(m_machine.path("/bin/launchctl"), {"bootstrap", domain, plist}),
                  0);
    }

    SimulatedMachine m_machine;
    QTemporaryDir m_home;
    QString m_state;
    Paths m_paths;
    std::unique_ptr<RunningLaunchd> m_launchd;
    QByteArray m_previousHome;
};

} // namespace wyndlark::testkit
