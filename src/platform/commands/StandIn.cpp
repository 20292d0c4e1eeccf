#include "platform/commands/StandIn.h"

#include "platform/PlatformRoot.h"
#include "platform/StateFile.h"
#include "platform/machine/CommandLog.h"
#include "platform/machine/LidSwitch.h"
#include "runtime/posix/ReplaceFile.h"
#include "runtime/posix/UniqueFd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

extern char** environ;

namespace wyndlark::platform {

namespace {

// Sleeps for a fractional number of seconds: 1.25 gives tv_sec 1 and tv_nsec 250000000; nanosleep
// writes back the time left when interrupted, so the loop resumes with only that remainder.
void sleepFor(double seconds) {
    timespec remaining{};
    remaining.tv_sec = static_cast<time_t>(seconds);
    remaining.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    while (::nanosleep(&remaining, &remaining) != 0) {
    }
}

// Only the variable names go to the log, not their values, sorted so the entry does not depend on
// the order of environ.
QStringList environmentNames() {
    QStringList names;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        names << QString::fromLocal8Bit(text.left(text.indexOf('=')));
    }
    names.sort();
    return names;
}

// A rule without "args" matches every run; otherwise its list must equal the leading arguments, so
// ["-s"] matches "-s ID path" but neither "--sign ID path" nor a run with no arguments.
bool matches(const QJsonObject& rule, const QStringList& arguments) {
    const QJsonValue wanted = rule.value(QStringLiteral("args"));
    if (wanted.isUndefined()) {
        return true;
    }
    const QJsonArray prefix = wanted.toArray();
    if (prefix.size() > arguments.size()) {
        return false;
    }
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (prefix.at(i).toString() != arguments.at(i)) {
            return false;
        }
    }
    return true;
}

} // namespace

StandIn::StandIn(QString systemPath, int argc, char** argv)
    : m_systemPath(std::move(systemPath))
    , m_name(QFileInfo(m_systemPath).fileName()) {
    for (int i = 1; i < argc; ++i) {
        m_arguments << QString::fromLocal8Bit(argv[i]);
    }
    // The root is derived from where the running executable really lies and kept only when it
    // holds a sim directory; otherwise m_root stays empty and begin plays nothing.
    const QString root =
        rootOfInstalled(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), m_systemPath);
    if (!root.isEmpty() && QFileInfo(root + QStringLiteral("/sim")).isDir()) {
        m_root = root;
    }
}

std::optional<int> StandIn::begin(QJsonObject& rule) {
    // Cleared first so every early return leaves the caller with an empty rule.
    rule = {};
    if (m_root.isEmpty()) {
        return std::nullopt;
    }
    record();
    auto taken = takeMatchingRule();
    if (!taken) {
        // A fault that cannot be read may have been meant to hang or fail this run: running as
        // if there were none would pass a test that never saw its fault.
        err(m_name + QStringLiteral(": ") + taken.error() + u'\n');
        return 1;
    }
    rule = std::move(*taken);
    if (rule.isEmpty()) {
        return std::nullopt;
    }
    // Set before the delay and any hang, so a SIGTERM sent while the run waits is already ignored.
    if (rule.value(QStringLiteral("ignoreSigterm")).toBool()) {
        std::signal(SIGTERM, SIG_IGN);
    }
    if (const double delay = rule.value(QStringLiteral("delay")).toDouble(); delay > 0) {
        sleepFor(delay);
    }
    if (const QJsonValue lid = rule.value(QStringLiteral("lid")); !lid.isUndefined()) {
        if (lid != QJsonValue(QStringLiteral("open")) &&
            lid != QJsonValue(QStringLiteral("close"))) {
            err(m_name + QStringLiteral(": a fault's \"lid\" is \"open\" or \"close\"\n"));
            return 1;
        }
        // Done after the delay and before a hang or a status, so even a hanging or failing run
        // moves the lid.
        const auto moved = LidSwitch::setClamshellState(
            m_root, QJsonValue(lid == QJsonValue(QStringLiteral("close"))));
        if (!moved) {
            err(m_name + QStringLiteral(": ") + moved.error() + u'\n');
            return 1;
        }
    }
    if (rule.value(QStringLiteral("hang")).toBool()) {
        while (true) {
            ::pause();
        }
    }
    // A non-numeric "status" is ignored and the command goes on to do its own work.
    if (const QJsonValue status = rule.value(QStringLiteral("status")); status.isDouble()) {
        out(rule.value(QStringLiteral("stdout")).toString());
        err(rule.value(QStringLiteral("stderr")).toString());
        return status.toInt();
    }
    return std::nullopt;
}

std::optional<int> StandIn::beginInMachine(QJsonObject& rule) {
    if (m_root.isEmpty()) {
        err(m_name + QStringLiteral(": not installed in a simulated machine\n"));
        return 1;
    }
    return begin(rule);
}

void StandIn::record() const {
    CommandLog::Entry entry;
    entry.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    entry.command = m_systemPath;
    entry.arguments = m_arguments;
    entry.uid = ::geteuid();
    entry.pid = ::getpid();
    entry.environment = environmentNames();
    CommandLog::append(m_root, entry);
}

std::expected<QJsonObject, QString> StandIn::takeMatchingRule() const {
    const QString path = m_root + QStringLiteral("/sim/faults/") + m_name + QStringLiteral(".json");
    if (!QFile::exists(path)) {
        return QJsonObject();
    }
    // Rules that count down are shared by concurrent runs: take one under the file's lock.
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    // The lock lives in a sibling file and is released when this descriptor closes on return.
    const UniqueFd lock(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.isValid()) {
        ::flock(lock.get(), LOCK_EX);
    }
    const auto bytes = StateFile::read(path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    // No content from StateFile::read counts as no rules.
    if (!*bytes) {
        return QJsonObject();
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(**bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        return std::unexpected(path + QStringLiteral(" holds no fault rules: ") +
                               error.errorString());
    }
    QJsonObject chosen;
    // A single object is treated as a one-rule list; once a count is rewritten, the file holds a
    // list.
    QJsonArray rules = document.isArray() ? document.array() : QJsonArray{document.object()};
    for (qsizetype i = 0; i < rules.size(); ++i) {
        QJsonObject rule = rules.at(i).toObject();
        if (!matches(rule, m_arguments)) {
            continue;
        }
        chosen = rule;
        if (rule.contains(QStringLiteral("times"))) {
            // "times": 3 is stored back as 2; "times": 1 leaves 0 and the rule is removed, as is a
            // non-numeric count, which reads as 0.
            const int left = rule.value(QStringLiteral("times")).toInt() - 1;
            if (left <= 0) {
                rules.removeAt(i);
            } else {
                rule.insert(QStringLiteral("times"), left);
                rules.replace(i, rule);
            }
            (void)runtime::posix::replaceFile(path, QJsonDocument(rules).toJson(),
                                              runtime::posix::FileMode::standard);
        }
        // Only the first matching rule is played and counted down.
        break;
    }
    return chosen;
}

void StandIn::out(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Written as UTF-8 and flushed at once, so the text is not held in the stream's buffer.
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void StandIn::err(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace wyndlark::platform
