/*
 * Keeps the Messages app's simulated state as one JSON object in messages.json, plus an
 * append-only log of sent messages with one JSON object per line. parse and serialise translate
 * between that object and the struct, and any missing or mistyped key keeps the struct's default.
 * update runs the caller's change between parse and serialise through StateFile, with
 * messages.lock beside the state file as its lock. recordSent and sent go through StateFile's line
 * functions on messages-sent.jsonl.
 */
#include "platform/MessagesApp.h"

#include "platform/StateFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    // Only reached for a value outside the three enumerators; the empty text it gives is never
    // matched by parse.
    return {};
}

MessagesApp parse(const QJsonObject& object) {
    MessagesApp app;
    // Each conversion gets the field's current default, so a missing or mistyped key leaves the
    // field as the struct declares it.
    app.installed = object.value(QStringLiteral("installed")).toBool(app.installed);
    app.running = object.value(QStringLiteral("running")).toBool(app.running);
    app.launchDelay = object.value(QStringLiteral("launchDelay")).toDouble(app.launchDelay);
    app.iMessageAccount =
        object.value(QStringLiteral("iMessageAccount")).toBool(app.iMessageAccount);
    // Only an array replaces the absent default, which means every handle; a non-string element
    // becomes an empty handle rather than being skipped.
    if (const QJsonValue participants = object.value(QStringLiteral("participants"));
        participants.isArray()) {
        QStringList handles;
        for (const QJsonValue& handle : participants.toArray()) {
            handles << handle.toString();
        }
        app.participants = handles;
    }
    const QString automation = object.value(QStringLiteral("automation")).toString();
    // Compares the stored text with each enumerator's text in turn; an unknown or missing text
    // matches none and leaves automation at granted.
    for (const auto value : {MessagesApp::Automation::granted, MessagesApp::Automation::denied,
                             MessagesApp::Automation::notDetermined}) {
        if (automation == automationText(value)) {
            app.automation = value;
        }
    }
    app.promptAllows = object.value(QStringLiteral("promptAllows")).toBool(app.promptAllows);
    return app;
}

QJsonObject serialise(const MessagesApp& app) {
    QJsonObject object{
        {QStringLiteral("installed"), app.installed},
        {QStringLiteral("running"), app.running},
        {QStringLiteral("launchDelay"), app.launchDelay},
        {QStringLiteral("iMessageAccount"), app.iMessageAccount},
        {QStringLiteral("automation"), automationText(app.automation)},
        {QStringLiteral("promptAllows"), app.promptAllows},
    };
    // Absent participants are written as no key at all, so the next parse yields absent again
    // rather than an empty list.
    if (app.participants) {
        object.insert(QStringLiteral("participants"),
                      QJsonArray::fromStringList(*app.participants));
    }
    return object;
}

} // namespace

QString MessagesApp::file(const QString& root) {
    return root + QStringLiteral("/sim/messages.json");
}

QString MessagesApp::sentFile(const QString& root) {
    return root + QStringLiteral("/sim/messages-sent.jsonl");
}

std::expected<MessagesApp, QString> MessagesApp::read(const QString& root) {
    const auto stored = StateFile::readObject(file(root));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    // When the read yields no object, an empty one is parsed, which gives the defaults.
    return parse(stored->value_or(QJsonObject()));
}

std::expected<void, QString> MessagesApp::update(const QString& root,
                                                 const std::function<void(MessagesApp&)>& change) {
    return StateFile::update(file(root), root + QStringLiteral("/sim/messages.lock"), 0644,
                             [&](QJsonObject& document) {
                                 MessagesApp app = parse(document);
                                 change(app);
                                 // The whole document is replaced by serialise's output, so each
                                 // update drops any key that parse does not know.
                                 document = serialise(app);
                                 return true;
                             });
}

bool MessagesApp::recordSent(const QString& root, const Sent& sent) {
    return StateFile::appendLine(sentFile(root),
                                 QJsonObject{{QStringLiteral("participant"), sent.participant},
                                             {QStringLiteral("text"), sent.text}});
}

std::expected<std::vector<MessagesApp::Sent>, QString> MessagesApp::sent(const QString& root) {
    const auto log = StateFile::readLines(sentFile(root));
    if (!log) {
        return std::unexpected(log.error());
    }
    std::vector<Sent> all;
    // Every logged line becomes a Sent; a missing or non-string field becomes an empty string.
    for (const QJsonObject& object : *log) {
        all.push_back(Sent{object.value(QStringLiteral("participant")).toString(),
                           object.value(QStringLiteral("text")).toString()});
    }
    return all;
}

} // namespace wyndlark::platform
