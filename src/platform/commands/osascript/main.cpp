// The osascript stand-in: reads one script from standard input (never from its arguments) and, when
// it is exactly the program's template for sending a message, plays it against the simulated
// Messages app. It interprets nothing: the template is matched by a strict parser and the only
// values taken from it are the participant and the text, which are recorded as data. Failures come
// on standard error in the real tool's forms:
//   0:N: syntax error: MESSAGE (-2741)
//   0:N: execution error: MESSAGE (NUMBER)

#include "platform/MessagesApp.h"
#include "platform/commands/StandIn.h"
#include "platform/machine/MessagesScriptParser.h"

#include <QFile>
#include <QJsonObject>
#include <chrono>
#include <thread>

using wyndlark::platform::MessagesApp;
using wyndlark::platform::MessagesScriptParser;
using wyndlark::platform::StandIn;

namespace {

int executionError(qsizetype at, const QString& message, int number) {
    // One pass, so that a placeholder inside the message is never filled in.
    StandIn::err(QStringLiteral("0:%1: execution error: %2 (%3)\n")
                     .arg(QString::number(at), message, QString::number(number)));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    if (!command.arguments().isEmpty()) {
        StandIn::err(QStringLiteral("usage: osascript (the script is read from standard input)\n"));
        return 1;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        return executionError(0, QStringLiteral("Can’t read the script."), -1);
    }
    const QByteArray script = input.readAll();
    const auto parsed = MessagesScriptParser::parse(script);
    if (!parsed) {
        StandIn::err(QStringLiteral("0:%1: syntax error: %2 (-2741)\n")
                         .arg(QString::number(parsed.error().offset), parsed.error().message));
        return 1;
    }
    const QString& root = command.root();
    const qsizetype end = QString::fromUtf8(script).size();

    const auto stored = MessagesApp::read(root);
    if (!stored) {
        StandIn::err(QStringLiteral("osascript: ") + stored.error() + u'\n');
        return 1;
    }
    MessagesApp app = *stored;
    if (!app.installed) {
        return executionError(end, QStringLiteral("Can’t find application \"Messages\"."), -10814);
    }
    if (!app.running) {
        std::this_thread::sleep_for(std::chrono::duration<double>(app.launchDelay));
        (void)MessagesApp::update(root, [](MessagesApp& state) { state.running = true; });
    }
    if (app.automation == MessagesApp::Automation::notDetermined) {
        app.automation =
            app.promptAllows ? MessagesApp::Automation::granted : MessagesApp::Automation::denied;
        const auto answer = app.automation;
        (void)MessagesApp::update(root,
                                  [answer](MessagesApp& state) { state.automation = answer; });
    }
    if (app.automation == MessagesApp::Automation::denied) {
        return executionError(
            end, QStringLiteral("Not authorized to send Apple events to Messages."), -1743);
    }
    if (!app.iMessageAccount) {
        return executionError(end,
                              QStringLiteral("Messages got an error: Can’t get account 1 whose "
                                             "service type = iMessage. Invalid index."),
                              -1719);
    }
    if (app.participants && !app.participants->contains(parsed->participant)) {
        return executionError(end,
                              QStringLiteral("Messages got an error: Can’t get participant \"%1\".")
                                  .arg(parsed->participant),
                              -1728);
    }
    if (!MessagesApp::recordSent(root, {parsed->participant, parsed->text})) {
        return executionError(
            end, QStringLiteral("Messages got an error: the message was not sent."), -1708);
    }
    return 0;
}
