#pragma once

#include "platform/PropertyListValue.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace wyndlark {

// A launchd job reduced to what decides whether it is the backstop agent wanted: its program
// arguments and its run interval, read from the property list it was made from or from what
// `launchctl print` shows of it.
struct LoadedJob {
    QStringList programArguments;
    std::optional<qint64> runInterval;

    // "ProgramArguments" when it is a list of strings (else empty), "StartInterval" when it is an
    // integer (else absent).
    [[nodiscard]] static LoadedJob fromPlist(const platform::PropertyListValue::Dictionary& plist);
    // The program arguments and the run interval out of `launchctl print <domain>/<label>`;
    // absent when the output holds no arguments block, more than one, or one that does not close.
    // An argument line is indented by two tabs, and the run interval is the line
    // "\trun interval = <n> seconds".
    [[nodiscard]] static std::optional<LoadedJob> fromPrint(const QString& output);

    bool operator==(const LoadedJob&) const = default;
};

} // namespace wyndlark
