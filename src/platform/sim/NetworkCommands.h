#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

// wyndlark-sim's commands for the simulated machine's Wi-Fi, wired link and Location Services.
namespace wyndlark::platform::sim {

[[nodiscard]] QString networkUsageText();
// The command of that name below, if it is one of them.
[[nodiscard]] std::optional<std::function<int(const QStringList&)>>
networkCommand(const QString& name);

// wifi drop | join NAME | power on|off
int wifi(const QStringList& args);
// network add NAME [--out-of-range] [--password-stdin] [--expensive] | wired up|down
int network(const QStringList& args);
// known add NAME [--password-stdin]
int known(const QStringList& args);
// location set|answer STATUS
int location(const QStringList& args);

// The "Name value" lines of `wyndlark-sim show` for Wi-Fi, the wired link and Location. Fails
// when their state cannot be read.
[[nodiscard]] std::expected<QStringList, QString> describeNetwork(const QString& root);

} // namespace wyndlark::platform::sim
