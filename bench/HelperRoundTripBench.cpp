// Round trips to the helper daemon over its socket, as the application makes them: a `ping`, and
// a sleep change set then reverted through the pmset stand-in.
//
// The daemon serves only code signed as the application, so the benchmark lays out a fresh
// machine, starts the daemon on it, copies itself into a bundle signed as the application and runs
// that copy, which measures. Run it as root (the daemon's callers must be root or the console
// user, and the daemon runs pmset).

#include "helperkit/HelperChannel.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "support/ProgramRun.h"
#include "support/SignedBundle.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <iostream>
#include <optional>

using namespace wyndlark;

namespace {

const char* const kClientMarker = "WYNDLARK_BENCH_CLIENT";

QByteArray call(const QByteArray& line) {
    std::optional<HelperChannel::Outcome> outcome;
    auto body = [&]() -> QCoro::Task<void> {
        auto exchange = HelperChannel::exchange(
            HelperWire::socketPath(HelperConstants::machService()), line,
            HelperConstants::clientTimeout, HelperConstants::helperRequirement());
        outcome = co_await exchange;
    };
    auto task = body();
    while (!outcome) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Not value_or: its argument would read the error of an answer that holds none.
    if (outcome->answer) {
        return *outcome->answer;
    }
    return QByteArray("error: ") + outcome->answer.error().description().toUtf8();
}

void expect(benchmark::State& state, const QByteArray& answer, const QByteArray& wanted) {
    if (answer != wanted) {
        state.SkipWithError(answer.constData());
    }
}

void pingRoundTrip(benchmark::State& state) {
    const QByteArray ping = HelperWire::encode({HelperWire::pingSelector(), false, 0});
    for (auto _ : state) {
        expect(state, call(ping), "{\"version\":2}");
    }
}
BENCHMARK(pingRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void setThenRevertRoundTrip(benchmark::State& state) {
    const QByteArray ok = "{\"message\":\"\",\"status\":0}";
    for (auto _ : state) {
        const double deadline =
            static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + 600;
        expect(state,
               call(HelperWire::encode({HelperWire::setSleepDisabledSelector(), true, deadline})),
               ok);
        expect(state, call(HelperWire::encode({HelperWire::setSleepDisabledSelector(), false, 0})),
               ok);
    }
}
BENCHMARK(setThenRevertRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int fail(const QString& why) {
    std::cerr << "bench_HelperRoundTrip: " << why.toStdString() << "\n";
    return 1;
}

// Lays out the machine, the daemon and the signed copy of this program, and runs the copy.
int host(const QStringList& arguments) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return fail(QStringLiteral("no temporary folder"));
    }
    const QString tools = QString::fromUtf8(build::kToolsDir);
    const QString root = dir.path() + QStringLiteral("/machine");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), root);
    if (testkit::runProgram(tools + QStringLiteral("/wyndlark-sim"), {QStringLiteral("init")}, {},
                            environment, std::chrono::seconds(60))
            .status != 0) {
        return fail(QStringLiteral("wyndlark-sim init failed"));
    }

    const QString bundle = dir.path() + QStringLiteral("/Bench.app");
    if (const QString error =
            testkit::makeBundle(bundle, QCoreApplication::applicationFilePath(),
                                HelperConstants::appIdentifier(), QStringLiteral("Wyndlark"));
        !error.isEmpty()) {
        return fail(QStringLiteral("could not lay out the client bundle: ") + error);
    }
    if (const QString error = testkit::signCode(
            bundle, testkit::developerIdentity(HelperConstants::teamIdentifier()));
        !error.isEmpty()) {
        return fail(QStringLiteral("could not sign the client bundle: ") + error);
    }

    QProcess daemon;
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(QString::fromUtf8(build::kBuildBundle) +
                 QStringLiteral("/Contents/MacOS/WyndlarkHelper"));
    const QString socket = root + QStringLiteral("/var/run/") + HelperConstants::machService() +
                           QStringLiteral(".sock");
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        QLocalSocket probe;
        probe.connectToServer(socket);
        listening = probe.waitForConnected(100);
        if (!listening) {
            QThread::msleep(50);
        }
    }
    if (!listening) {
        return fail(QStringLiteral("the daemon did not start listening"));
    }

    environment.insert(QString::fromLatin1(kClientMarker), QStringLiteral("1"));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(bundle + QStringLiteral("/Contents/MacOS/Wyndlark"), arguments);
    client.waitForFinished(-1);
    daemon.terminate();
    daemon.waitForFinished(5000);
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet(kClientMarker)) {
        return host(app.arguments().mid(1));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
