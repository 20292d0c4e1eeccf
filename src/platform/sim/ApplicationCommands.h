#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// wyndlark-sim's commands for the application's events and its updates.
namespace wyndlark::platform::sim {

[[nodiscard]] QString applicationUsageText();
// The command of that name below, if it is one of them.
[[nodiscard]] std::optional<std::function<int(const QStringList&)>>
applicationCommand(const QString& name);

// wake
int wake(const QStringList& args);
// open-fault URL|clear
int openFault(const QStringList& args);
// update publish --from BUNDLE --version V --build B --key K
// update fault feed-unreadable|download-fails|hang|clear
int update(const QStringList& args);

} // namespace wyndlark::platform::sim
