/*
 * Both builders reduce a job to program arguments and run interval, so arm can compare the job it
 * wants with the loaded one using operator==.
 */
#include "app/backstop/LoadedJob.h"

#include "runtime/Decimal.h"

namespace wyndlark {

LoadedJob LoadedJob::fromPlist(const platform::PropertyListValue::Dictionary& plist) {
    LoadedJob job;
    // A missing key leaves programArguments empty.
    if (const auto found = plist.find(QStringLiteral("ProgramArguments")); found != plist.end()) {
        job.programArguments = found->second.stringList().value_or(QStringList());
    }
    if (const auto found = plist.find(QStringLiteral("StartInterval")); found != plist.end()) {
        // A StartInterval that is not an integer leaves runInterval absent.
        if (const auto* interval = found->second.as<qint64>()) {
            job.runInterval = *interval;
        }
    }
    return job;
}

std::optional<LoadedJob> LoadedJob::fromPrint(const QString& output) {
    const QString open = QStringLiteral("\targuments = {");
    const QString close = QStringLiteral("\t}");
    const QString intervalPrefix = QStringLiteral("\trun interval = ");
    const QString intervalSuffix = QStringLiteral(" seconds");
    bool inArguments = false;
    std::optional<QStringList> arguments;
    std::optional<qint64> interval;
    for (const QString& line : output.split(u'\n')) {
        if (inArguments) {
            if (line == close) {
                inArguments = false;
            } else if (line.startsWith(QStringLiteral("\t\t"))) {
                arguments->append(line.mid(2));
            } else {
                // Any other line before the closing "\t}" makes the whole output unreadable.
                return std::nullopt;
            }
        } else if (line == open) {
            if (arguments) {
                return std::nullopt;
            }
            arguments = QStringList();
            inArguments = true;
        } else if (line.startsWith(intervalPrefix) && line.endsWith(intervalSuffix)) {
            // For "\trun interval = 60 seconds", the line is 26 long, minus 16 and 8, which leaves
            // 2 characters, "60". A later interval line overwrites an earlier one, and an empty or
            // non-decimal value makes it absent.
            const qsizetype length = line.size() - intervalPrefix.size() - intervalSuffix.size();
            interval =
                length > 0
                    ? text::decimal<qint64>(QStringView(line).mid(intervalPrefix.size(), length))
                    : std::nullopt;
        }
    }
    // This rejects output with no arguments block, or with one still open at the end.
    if (!arguments || inArguments) {
        return std::nullopt;
    }
    return LoadedJob{std::move(*arguments), interval};
}

} // namespace wyndlark
