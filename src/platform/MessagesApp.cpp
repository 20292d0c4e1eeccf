#include "platform/MessagesApp.h"

#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <fcntl.h>
#include <sys/file.h>

namespace wyndlark::platform {

namespace {

QString automationText(MessagesApp::Automation automation) {
    switch (automation) {
    case MessagesApp::Automation::granted:
        return QStringLiteral("granted");
    case MessagesApp::Automation::denied:
        return QStringLiteral("denied");
    case MessagesApp::Automation::notDetermined:
        return QStringLiteral("notDetermined");
    }
    return {};
}

MessagesApp parse(const QByteArray& json) {
    MessagesApp app;
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    app.installed = object.value(QStringLiteral("installed")).toBool(app.installed);
    app.running = object.value(QStringLiteral("running")).toBool(app.running);
    app.launchDelay = object.value(QStringLiteral("launchDelay")).toDouble(app.launchDelay);
    app.iMessageAccount =
        object.value(QStringLiteral("iMessageAccount")).toBool(app.iMessageAccount);
    if (const QJsonValue participants = object.value(QStringLiteral("participants"));
        participants.isArray()) {
        QStringList handles;
        for (const QJsonValue& handle : participants.toArray()) {
            handles << handle.toString();
        }
        app.participants = handles;
    }
    const QString automation = object.value(QStringLiteral("automation")).toString();
    for (const auto value : {MessagesApp::Automation::granted, MessagesApp::Automation::denied,
                             MessagesApp::Automation::notDetermined}) {
        if (automation == automationText(value)) {
            app.automation = value;
        }
    }
    app.promptAllows = object.value(QStringLiteral("promptAllows")).toBool(app.promptAllows);
    return app;
}

QByteArray serialise(const MessagesApp& app) {
    QJsonObject object{
        {QStringLiteral("installed"), app.installed},
        {QStringLiteral("running"), app.running},
        {QStringLiteral("launchDelay"), app.launchDelay},
        {QStringLiteral("iMessageAccount"), app.iMessageAccount},
        {QStringLiteral("automation"), automationText(app.automation)},
        {QStringLiteral("promptAllows"), app.promptAllows},
    };
    if (app.participants) {
        object.insert(QStringLiteral("participants"),
                      QJsonArray::fromStringList(*app.participants));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

QString MessagesApp::file(const QString& root) {
    return root + QStringLiteral("/sim/messages.json");
}

QString MessagesApp::sentFile(const QString& root) {
    return root + QStringLiteral("/sim/messages-sent.jsonl");
}

MessagesApp MessagesApp::read(const QString& root) {
    QFile stored(file(root));
    if (!stored.open(QIODevice::ReadOnly)) {
        return {};
    }
    return parse(stored.readAll());
}

bool MessagesApp::update(const QString& root, const std::function<void(MessagesApp&)>& change) {
    const QByteArray lockPath = QFile::encodeName(root + QStringLiteral("/sim/messages.lock"));
    const UniqueFd lock(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.isValid()) {
        return false;
    }
    ::flock(lock.get(), LOCK_EX);
    MessagesApp app = read(root);
    change(app);
    QSaveFile stored(file(root));
    return stored.open(QIODevice::WriteOnly) && stored.write(serialise(app)) >= 0 &&
           stored.commit();
}

bool MessagesApp::recordSent(const QString& root, const Sent& sent) {
    const QJsonObject object{{QStringLiteral("participant"), sent.participant},
                             {QStringLiteral("text"), sent.text}};
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    const QByteArray path = QFile::encodeName(sentFile(root));
    const UniqueFd fd(::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    return fd.isValid() && ::write(fd.get(), line.constData(), line.size()) == line.size();
}

std::vector<MessagesApp::Sent> MessagesApp::sent(const QString& root) {
    std::vector<Sent> all;
    QFile log(sentFile(root));
    if (!log.open(QIODevice::ReadOnly)) {
        return all;
    }
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        all.push_back(Sent{object.value(QStringLiteral("participant")).toString(),
                           object.value(QStringLiteral("text")).toString()});
    }
    return all;
}

} // namespace wyndlark::platform
