#pragma once

#include <QString>
#include <QStringList>

// wyndlark-sim: creates a platform root and drives it as a person or a test drives the hardware.
namespace wyndlark::platform::sim {

[[nodiscard]] QString usageText();
// Runs one command with its arguments; returns the exit status.
int run(const QString& command, const QStringList& args);

int init(const QStringList& args);
int show(const QStringList& args);
int console(const QStringList& args);
int fault(const QStringList& args);
// Runs until SIGTERM or SIGINT.
int launchd(const QStringList& args);

} // namespace wyndlark::platform::sim
