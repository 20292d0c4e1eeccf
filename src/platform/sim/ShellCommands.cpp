/*
 * Handles wyndlark-sim's notifications and login-item commands. Each command checks the exact
 * shape of its argument list, returns usage() for any shape it does not accept, and otherwise
 * changes stored state under root(). Every notification change goes through changeCenter, which
 * hands a small edit to NotificationCenterState::update. Login-item changes go to AppService for a
 * bundle named on the command line or, when none is named, the single one registered. shellCommand
 * maps a command name to its handler so the dispatcher can try it before its own table.
 */
#include "platform/sim/ShellCommands.h"

#include "platform/sim/SimOutput.h"

#include "platform/AppService.h"
#include "platform/NotificationCenterState.h"
#include "platform/PlatformRoot.h"
#include "platform/UserNotificationCenter.h"

#include <QJsonDocument>
#include <QTextStream>
#include <map>

namespace wyndlark::platform::sim {

namespace {

// Exit status 0 when the update succeeds; otherwise reports the notification centre document's
// path through fail().
int changeCenter(const std::function<void(NotificationCenterState&)>& change) {
    return NotificationCenterState::update(root(), change)
               ? 0
               : fail(QStringLiteral("could not write ") +
                      NotificationCenterState::store(root()).file(
                          QString::fromLatin1(NotificationCenterState::kDocument)));
}

// Accepts only text that QString::toLongLong reads as a whole number, so "3" gives 3 while "3.5"
// or "x" give nullopt.
std::optional<std::int64_t> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// The login item named on the command line, or else the one registered on the machine.
std::optional<QString> loginItemBundle(const QStringList& given) {
    // At most one argument reaches here because loginItem rejects longer lists, so front() is the
    // whole of what was given.
    if (!given.isEmpty()) {
        return given.front();
    }
    const auto registered = AppService::mainAppBundles(root());
    // No registered bundle, or two or more, gives nullopt so the caller asks for an explicit
    // BUNDLE instead of picking one.
    if (!registered || registered->size() != 1) {
        return std::nullopt;
    }
    return registered->front();
}

} // namespace

QString shellUsageText() {
    return QStringLiteral(
        "  notifications status N      the application's notification permission as the system\n"
        "                              numbers it (0 not determined, 1 denied, 2 authorized,\n"
        "                              3 provisional, 4 ephemeral)\n"
        "  notifications answer grant|deny|error TEXT\n"
        "                              what the user answers the permission request\n"
        "  notifications answer hold|release\n"
        "                              keep permission requests waiting, or let them go\n"
        "  notifications fail-add TEXT|off\n"
        "                              make adding a notification fail, or succeed again\n"
        "  notifications list          print the requests the application made\n"
        "  login-item approve|remove [BUNDLE]\n"
        "                              the user approves or removes the login item (of the one\n"
        "                              registered application unless BUNDLE is given)\n"
        "  login-item status N [BUNDLE]\n"
        "                              the state the system reports for it\n");
}

int notifications(const QStringList& args) {
    // Only the exact list ["list"] prints; each logged request is one compact JSON object per
    // line, so the output can be read line by line.
    if (args == QStringList{QStringLiteral("list")}) {
        QTextStream out(stdout);
        for (const QJsonObject& line : UserNotificationCenter::log(root())) {
            out << QJsonDocument(line).toJson(QJsonDocument::Compact) << "\n";
        }
        return 0;
    }
    // "status abc" fails wholeNumber and gives usage; "status 2" stores 2 as the permission
    // status.
    if (args.size() == 2 && args.at(0) == u"status") {
        const auto status = wholeNumber(args.at(1));
        if (!status) {
            return usage();
        }
        return changeCenter([&](NotificationCenterState& state) { state.status = *status; });
    }
    // Two arguments starting with "answer" always end in this branch, so "answer error" without
    // TEXT falls through to usage below.
    if (args.size() == 2 && args.at(0) == u"answer") {
        const QString& answer = args.at(1);
        if (answer == u"grant" || answer == u"deny") {
            return changeCenter([&](NotificationCenterState& state) {
                state.answer = answer == u"grant" ? NotificationCenterState::Answer::grant
                                                  : NotificationCenterState::Answer::deny;
            });
        }
        // hold and release only toggle held; the stored answer (grant, deny or error) stays as it
        // was.
        if (answer == u"hold" || answer == u"release") {
            return changeCenter(
                [&](NotificationCenterState& state) { state.held = answer == u"hold"; });
        }
        return usage();
    }
    // Sets the error answer and its text in one update, so the two never disagree in the stored
    // state.
    if (args.size() == 3 && args.at(0) == u"answer" && args.at(1) == u"error") {
        return changeCenter([&](NotificationCenterState& state) {
            state.answer = NotificationCenterState::Answer::error;
            state.answerError = args.at(2);
        });
    }
    if (args.size() == 2 && args.at(0) == u"fail-add") {
        return changeCenter([&](NotificationCenterState& state) {
            // The word "off" clears the failure; any other text becomes the failure to report, so
            // "off" itself can never be used as that text.
            state.addFailure =
                args.at(1) == u"off" ? std::nullopt : std::optional<QString>(args.at(1));
        });
    }
    return usage();
}

int loginItem(const QStringList& args) {
    if (args.isEmpty()) {
        return usage();
    }
    const QString& action = args.front();
    const bool setsStatus = action == u"status";
    // Allowed shapes: approve or remove with at most one BUNDLE, status with N and at most one
    // BUNDLE; "status" alone or "approve a b" give usage.
    if ((action != u"approve" && action != u"remove" && !setsStatus) ||
        args.size() > (setsStatus ? 3 : 2) || (setsStatus && args.size() < 2)) {
        return usage();
    }
    // Stays nullopt for remove, so setStoredMainAppStatus below stores no status for it, while
    // status stores the parsed number.
    std::optional<std::int64_t> status;
    if (setsStatus) {
        status = wholeNumber(args.at(1));
        if (!status) {
            return usage();
        }
    }
    // Skips the action, and for status also N, so only the optional BUNDLE is passed on.
    const auto bundle = loginItemBundle(args.mid(setsStatus ? 2 : 1));
    if (!bundle) {
        return fail(QStringLiteral("name the login item's bundle: not exactly one is registered"));
    }
    if (action == u"approve") {
        return AppService::approveMainApp(root(), *bundle)
                   ? 0
                   : fail(QStringLiteral("no login item waits for approval at ") + *bundle);
    }
    // Removed in System Settings: the system no longer knows it.
    return AppService::setStoredMainAppStatus(root(), *bundle, status)
               ? 0
               : fail(QStringLiteral("could not write ") + AppService::stateFile(root()));
}

std::optional<std::function<int(const QStringList&)>> shellCommand(const QString& name) {
    // Built once on first use; the handler is returned as a copy of the stored std::function.
    static const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("notifications"), notifications},
        {QStringLiteral("login-item"), loginItem},
    };
    const auto found = commands.find(name);
    if (found == commands.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace wyndlark::platform::sim
