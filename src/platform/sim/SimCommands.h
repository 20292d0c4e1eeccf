#pragma once

#include <QString>
#include <QStringList>
#include <expected>

// wyndlark-sim: creates a platform root and drives it as a person or a test drives the hardware.
namespace wyndlark::platform::sim {

[[nodiscard]] QString usageText();
// Runs one command with its arguments; returns the exit status.
int run(const QString& command, const QStringList& args);

int init(const QStringList& args);
// Gives a new machine a full battery on its charger and a nominal thermal state, unless it has a
// power state already.
[[nodiscard]] std::expected<void, QString> initialPower(const QString& root);
int show(const QStringList& args);
int console(const QStringList& args);
int fault(const QStringList& args);
int battery(const QStringList& args);
int thermal(const QStringList& args);
int prefs(const QStringList& args);
// Runs until SIGTERM or SIGINT.
int launchd(const QStringList& args);

} // namespace wyndlark::platform::sim
