#pragma once

#include "support/EventLoop.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

namespace wyndlark::testkit {

// One run of the built application on the machine, off screen unless `overrides` give it a
// display, watched through its log file.
class ApplicationRun {
public:
    // `bundle` is the copy to run; the build's own by default. `overrides` are set in its
    // environment last.
    ApplicationRun(const SimulatedMachine& machine, const QString& home, const QString& state,
                   const QString& bundle = QString::fromUtf8(build::kBuildBundle),
                   const QProcessEnvironment& overrides = {})
        : m_log(state + "/Logs/wyndlark.log") {
        QFile existing(m_log);
        m_logStart = existing.exists() ? existing.size() : 0;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WYNDLARK_PLATFORM_ROOT", machine.root());
        environment.insert("HOME", home);
        environment.insert("WYNDLARK_HOME", state);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Off screen a display would serve only the offscreen platform's OpenGL, which these
        // runs do not look at.
        environment.remove("DISPLAY");
        for (const QString& key : overrides.keys()) {
            environment.insert(key, overrides.value(key));
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(bundle + "/Contents/MacOS/Wyndlark", {});
        EXPECT_TRUE(m_process.waitForStarted());
    }
    ~ApplicationRun() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    ApplicationRun(const ApplicationRun&) = delete;
    ApplicationRun& operator=(const ApplicationRun&) = delete;

    // What this run has logged so far.
    [[nodiscard]] QString log() const {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logStart)) {
            return {};
        }
        return QString::fromUtf8(file.readAll());
    }
    // Waits until this run has logged `text`.
    bool waitForLog(const QString& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
        return pumpUntil([&] { return log().contains(text); }, limit);
    }
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    // The exit status once the run has ended by itself; absent while it still runs at `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        if (!pumpUntil([&] { return m_process.state() == QProcess::NotRunning; }, limit)) {
            return std::nullopt;
        }
        if (m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return m_process.exitCode();
    }
    [[nodiscard]] bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

private:
    QString m_log;
    qint64 m_logStart = 0;
    QProcess m_process;
};

} // namespace wyndlark::testkit
