/*
 * Runs the helper removal mode. parse claims the arguments only when the first one names the mode,
 * and run then awaits the removal without requiring the revert. The outcome becomes one result
 * line and an exit status: 0 for removed or not registered, 1 for a refusal or no answer, 3 for an
 * unregister failure, and 64 for bad usage.
 */
#include "app/modes/HelperRemoveCommand.h"

#include "app/modes/ModeRunner.h"

namespace wyndlark {

namespace {

const QString kMode = QString::fromLatin1(HelperRemoveCommand::mode);

} // namespace

std::optional<bool> HelperRemoveCommand::parse(const QStringList& args) {
    if (args.isEmpty() || args.front() != kMode) {
        return std::nullopt;
    }
    // The mode name alone gives true. Any further argument, as in the mode followed by "x", gives
    // false and so the usage output.
    return args.size() == 1;
}

HelperRemoveCommand::Output HelperRemoveCommand::output(const HelperRemoval::Outcome& outcome) {
    return outcome.visit(runtime::Overloaded{
        [](const HelperRemoval::Removed&) {
            return Output{QStringLiteral("removed"), 0};
        },
        [](const HelperRemoval::NotRegistered&) {
            return Output{QStringLiteral("not registered"), 0};
        },
        [](const HelperRemoval::RevertRefused& refused) {
            return Output{QStringLiteral("revert refused ") + refused.message, 1};
        },
        [](const HelperRemoval::Unreachable& unreachable) {
            return Output{QStringLiteral("unreachable ") + unreachable.reason, 1};
        },
        [](const HelperRemoval::UnregisterFailed& failed) {
            // A distinct status 3 separates the system's refusal to unregister from the daemon's
            // refusal or silence, which give 1.
            return Output{QStringLiteral("unregister failed ") + failed.description, 3};
        },
    });
}

QCoro::Task<HelperRemoveCommand::Output>
HelperRemoveCommand::perform(const HelperTransport& transport, const LoginItemServicing& daemon) {
    // Without the required revert, an unreachable daemon is still unregistered and the failure is
    // only logged.
    auto removing = HelperRemoval::run(transport, daemon, false);
    const HelperRemoval::Outcome outcome = co_await removing;
    co_return output(outcome);
}

std::optional<HelperRemoveCommand::Output>
HelperRemoveCommand::run(const QStringList& args, const HelperTransport& transport,
                         const LoginItemServicing& daemon) {
    const auto parsed = parse(args);
    if (!parsed) {
        return std::nullopt;
    }
    if (!*parsed) {
        ModeRunner::writeUsage(QStringLiteral("usage: Wyndlark ") + kMode);
        return Output{QStringLiteral("usage"), 64};
    }
    // "no answer" with status 1 is the fallback output handed to ModeRunner::wait.
    return ModeRunner::wait<Output>([&transport, &daemon] { return perform(transport, daemon); },
                                    Output{QStringLiteral("no answer"), 1});
}

} // namespace wyndlark
