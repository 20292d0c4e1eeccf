/*
 * Runs the restore mode. parse sorts the arguments into not this mode, usage, or a restore of one
 * target. run prints usage or drives perform to its end through ModeRunner::wait. perform turns
 * the daemon's reply into one line and an exit status: 0 for ok, 1 when the daemon refuses, 2 when
 * it cannot be reached, and 64 for usage.
 */
#include "app/modes/HelperRestoreCommand.h"

#include "app/modes/ModeRunner.h"

namespace wyndlark {

namespace {

const QString kMode = QString::fromLatin1(HelperRestoreCommand::mode);

} // namespace

QString HelperRestoreCommand::text(Target target) {
    return target == Target::sleep ? QStringLiteral("sleep") : QStringLiteral("lowpower");
}

std::optional<HelperRestoreCommand::Parsed> HelperRestoreCommand::parse(const QStringList& args) {
    // Absent rather than usage, so that another mode can still claim these arguments.
    if (args.isEmpty() || args.front() != kMode) {
        return std::nullopt;
    }
    if (args.size() != 2) {
        return Usage{};
    }
    // Matching is exact and case-sensitive, so "Sleep" or "low-power" falls through to usage.
    for (const Target target : {Target::sleep, Target::lowpower}) {
        if (args.at(1) == text(target)) {
            return Restore{target};
        }
    }
    return Usage{};
}

QCoro::Task<HelperRestoreCommand::Output>
HelperRestoreCommand::perform(Target target, const HelperTransport& transport) {
    // False turns sleep disabling, or Low Power Mode, off; both calls pass an empty optional as
    // the second argument.
    auto asking = target == Target::sleep ? transport.setSleepDisabled(false, std::nullopt)
                                          : transport.setLowPowerMode(false, std::nullopt);
    const auto reply = co_await std::move(asking);
    if (!reply) {
        co_return Output{QStringLiteral("unreachable ") + reply.error().description(), 2};
    }
    if (reply->status == 0) {
        co_return Output{QStringLiteral("ok"), 0};
    }
    // For example, status 5 with the message "denied" prints "failed 5 denied" and exits 1.
    co_return Output{
        QStringLiteral("failed ") + QString::number(reply->status) + u' ' + reply->message, 1};
}

std::optional<HelperRestoreCommand::Output>
HelperRestoreCommand::run(const QStringList& args, const HelperTransport& transport) {
    const auto parsed = parse(args);
    if (!parsed) {
        return std::nullopt;
    }
    const auto* restore = parsed->as<Restore>();
    if (!restore) {
        ModeRunner::writeUsage(QStringLiteral("usage: Wyndlark ") + kMode +
                               QStringLiteral(" sleep|lowpower"));
        return Output{QStringLiteral("usage"), 64};
    }
    const Target target = restore->target;
    // The fallback is used only if the event loop ends before perform stores an output.
    return ModeRunner::wait<Output>([target, &transport] { return perform(target, transport); },
                                    Output{QStringLiteral("unreachable no answer"), 2});
}

} // namespace wyndlark
