#include "app/modes/HelperRemoveCommand.h"

#include "app/modes/ModeRunner.h"

namespace wyndlark {

namespace {

const QString kMode = QStringLiteral("--helper-remove");

} // namespace

std::optional<bool> HelperRemoveCommand::parse(const QStringList& args) {
    if (args.isEmpty() || args.front() != kMode) {
        return std::nullopt;
    }
    return args.size() == 1;
}

HelperRemoveCommand::Output HelperRemoveCommand::output(const HelperRemoval::Outcome& outcome) {
    using Kind = HelperRemoval::Outcome::Kind;
    switch (outcome.kind()) {
    case Kind::removed:
        return {QStringLiteral("removed"), 0};
    case Kind::notRegistered:
        return {QStringLiteral("not registered"), 0};
    case Kind::revertRefused:
        return {QStringLiteral("revert refused ") + outcome.text(), 1};
    case Kind::unreachable:
        return {QStringLiteral("unreachable ") + outcome.text(), 1};
    case Kind::unregisterFailed:
        return {QStringLiteral("unregister failed ") + outcome.text(), 3};
    }
    return {QStringLiteral("no answer"), 1};
}

QCoro::Task<HelperRemoveCommand::Output>
HelperRemoveCommand::perform(const HelperTransport& transport,
                             const HelperRegistration& registration) {
    auto removing = HelperRemoval::run(transport, registration, false);
    const HelperRemoval::Outcome outcome = co_await std::move(removing);
    co_return output(outcome);
}

std::optional<HelperRemoveCommand::Output>
HelperRemoveCommand::run(const QStringList& args, const HelperTransport& transport,
                         const HelperRegistration& registration) {
    const auto parsed = parse(args);
    if (!parsed) {
        return std::nullopt;
    }
    if (!*parsed) {
        ModeRunner::writeUsage(QStringLiteral("usage: Wyndlark ") + kMode);
        return Output{QStringLiteral("usage"), 64};
    }
    return ModeRunner::wait<Output>(
        [&transport, &registration] { return perform(transport, registration); },
        Output{QStringLiteral("no answer"), 1});
}

} // namespace wyndlark
