#pragma once

#include <QString>
#include <QStringList>

// wyndlark-sim's commands that move the simulated machine's hardware and applications: each
// takes its arguments after the command word and returns the exit status.
namespace wyndlark::platform::sim {

[[nodiscard]] QString deviceUsageText();

int lid(const QStringList& args);
int app(const QStringList& args);
int audio(const QStringList& args);
int display(const QStringList& args);
int systemInfo(const QStringList& args);
int keyboard(const QStringList& args);
int input(const QStringList& args);
int docker(const QStringList& args);
int appearance(const QStringList& args);
int accessibility(const QStringList& args);
int screen(const QStringList& args);
int menubar(const QStringList& args);

// What `init` adds for them: the private display libraries.
[[nodiscard]] QString initDevices(const QString& root);

} // namespace wyndlark::platform::sim
