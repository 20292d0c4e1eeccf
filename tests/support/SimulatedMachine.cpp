#include "support/SimulatedMachine.h"

#include "platform/machine/WorkspaceApps.h"
#include "runtime/posix/ReplaceFile.h"
#include "wyndlark/BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace wyndlark::testkit {

namespace {
const char* const kRootVariable = "WYNDLARK_PLATFORM_ROOT";
}

QString SimulatedMachine::simTool() {
    return QString::fromUtf8(build::kToolsDir) + QStringLiteral("/wyndlark-sim");
}

SimulatedMachine::SimulatedMachine(int rootLength, const QString& rootName) {
    // Saved before any early return, so the destructor restores the earlier value even when setup
    // fails.
    if (qEnvironmentVariableIsSet(kRootVariable)) {
        m_previousRoot = qgetenv(kRootVariable);
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    const QString base = QDir(m_dir.path()).canonicalPath();
    m_root = base + u'/' + rootName;
    // Padding makes the final path exactly rootLength characters long: base, '/', padding, '/',
    // rootName. With a 20-character base and "machine", m_root is 28 long. For rootLength 100,
    // padding is 100-28-1 = 71, and 20+1+71+1+7 = 100.
    const qsizetype padding = rootLength - m_root.size() - 1;
    // At least one padding character is needed to form the extra folder; with rootLength 0 no
    // padding is tried at all.
    if (rootLength > 0 && padding < 1) {
        m_error = QStringLiteral("the temporary folder's path is too long for the root asked for");
        return;
    }
    if (rootLength > 0) {
        m_root = base + u'/' + QString(padding, u'p') + u'/' + rootName;
        QDir().mkpath(m_root);
        // The padding folder is opened to 0755 as well, because a child running as another user
        // must pass through it to reach the root.
        QFile::setPermissions(QFileInfo(m_root).absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                  QFile::ExeOther);
    }
    QDir().mkpath(m_root);
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // The temporary folder and the root are opened to 0755 so that a child running as another user
    // can read the machine.
    QFile::setPermissions(m_dir.path(), open);
    QFile::setPermissions(m_root, open);
    qputenv(kRootVariable, QFile::encodeName(m_root));
    QString output;
    // Runs after the variable is exported, so init and anything it starts see the new root.
    if (sim({QStringLiteral("init")}, &output) != 0) {
        m_error = QStringLiteral("wyndlark-sim init failed: ") + output;
    }
}

SimulatedMachine::~SimulatedMachine() {
    // The applications a test launched are real processes that would outlive it.
    if (!m_root.isEmpty()) {
        // Skipped when m_root is empty, which happens when the temporary folder failed before any
        // root was named.
        platform::WorkspaceApps::killAll(m_root);
    }
    if (m_previousRoot) {
        qputenv(kRootVariable, *m_previousRoot);
    } else {
        qunsetenv(kRootVariable);
    }
}

int SimulatedMachine::sim(const QStringList& arguments, QString* output,
                          const QByteArray& input) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRootVariable), m_root);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(simTool(), arguments);
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    process.waitForFinished(30000);
    if (output) {
        *output = QString::fromUtf8(process.readAll());
    }
    // A crash or kill gives -1, which no real exit code of the tool can equal.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString SimulatedMachine::pmset(const QStringList& arguments) const {
    QProcess process;
    process.start(path(QStringLiteral("/usr/bin/pmset")), arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<bool> SimulatedMachine::sleepDisabled() const {
    // Lines are whitespace-normalised before splitting, so "  SleepDisabled   1" yields the fields
    // SleepDisabled and 1. The first line whose value is 0 or 1 decides, and lines with any other
    // value are passed over.
    for (const QString& line : pmset({QStringLiteral("-g")}).split(u'\n')) {
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() >= 2 && fields.at(0) == u"SleepDisabled") {
            if (fields.at(1) == u"1") {
                return true;
            }
            if (fields.at(1) == u"0") {
                return false;
            }
        }
    }
    return std::nullopt;
}

void SimulatedMachine::setFault(const QString& command, const QByteArray& json) const {
    // A fault is a file under <root>/sim/faults named after the command; a failed write fails the
    // test without stopping it, and the report names the path.
    const QString file = path(QStringLiteral("/sim/faults/") + command + QStringLiteral(".json"));
    EXPECT_TRUE(runtime::posix::replaceFile(file, json, runtime::posix::FileMode::standard))
        << file.toStdString();
}

std::vector<platform::CommandLog::Entry> SimulatedMachine::commands(const QString& command) const {
    auto read = platform::CommandLog::read(m_root);
    if (!read) {
        // A log that cannot be read fails the test but still returns an empty list, so the caller
        // goes on.
        ADD_FAILURE() << read.error().toStdString();
        return {};
    }
    auto entries = std::move(*read);
    // An empty name keeps every entry; otherwise only entries whose command matches exactly
    // remain.
    if (!command.isEmpty()) {
        std::erase_if(entries, [&](const auto& entry) { return entry.command != command; });
    }
    return entries;
}

} // namespace wyndlark::testkit
