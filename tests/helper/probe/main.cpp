// wyndlark-helper-probe [--as-user UID] [--no-helper-check] REQUEST
//   Sends one request line to the helper daemon of the machine in WYNDLARK_PLATFORM_ROOT and
//   prints the answer line (exit 0), or why there was none (exit 2).
// wyndlark-helper-probe --running
//   Waits for a line on standard input, then prints this process's running-code requirement or
//   the error reading it.

#include "helperkit/CodeRequirement.h"
#include "helperkit/HelperChannel.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTextStream>
#include <grp.h>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace wyndlark;

namespace {

int running() {
    std::string line;
    std::getline(std::cin, line);
    const auto code = CodeRequirement::running();
    if (!code) {
        QTextStream(stdout) << "error: " << code.error().description() << "\n";
        return 2;
    }
    QTextStream(stdout) << code->path << "\n" << code->requirement << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--running")}) {
        return running();
    }
    bool checkHelper = true;
    while (args.size() > 1) {
        if (args.front() == u"--as-user" && args.size() > 2) {
            const uid_t uid = args.at(1).toUInt();
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
                std::cerr << "could not become user " << uid << "\n";
                return 3;
            }
            args = args.mid(2);
        } else if (args.front() == u"--no-helper-check") {
            checkHelper = false;
            args = args.mid(1);
        } else {
            break;
        }
    }
    if (args.size() != 1) {
        std::cerr << "usage: wyndlark-helper-probe [--as-user UID] [--no-helper-check] REQUEST\n";
        return 64;
    }
    QByteArray request = args.front().toUtf8();
    if (!request.endsWith('\n')) {
        request += '\n';
    }
    const QString requirement = checkHelper ? HelperConstants::helperRequirement() : QString();
    std::optional<HelperChannel::Outcome> outcome;
    auto call = [&]() -> QCoro::Task<void> {
        auto exchange =
            HelperChannel::exchange(HelperWire::socketPath(HelperConstants::machService()), request,
                                    HelperConstants::clientTimeout, requirement);
        outcome = co_await exchange;
        QCoreApplication::quit();
    };
    auto task = call();
    if (!outcome) {
        app.exec();
    }
    const auto& answer = outcome->answer;
    if (!answer) {
        QTextStream(stderr) << answer.error().description() << "\n";
        return 2;
    }
    QTextStream(stdout) << answer.value() << "\n";
    return 0;
}
