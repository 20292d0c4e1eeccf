#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// wyndlark-sim's commands for what the application shell asks of the machine: the notification
// centre and the login item.
namespace wyndlark::platform::sim {

[[nodiscard]] QString shellUsageText();
// The command of that name below, if it is one of them.
[[nodiscard]] std::optional<std::function<int(const QStringList&)>>
shellCommand(const QString& name);

// notifications status N | answer grant|deny|hold|release | answer error TEXT
//   | fail-add TEXT|off | list
int notifications(const QStringList& args);
// login-item approve|remove [BUNDLE] | status N [BUNDLE]
int loginItem(const QStringList& args);

} // namespace wyndlark::platform::sim
