#pragma once

#include "platform/PropertyListValue.h"
#include "platform/machine/RootLink.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <expected>
#include <map>
#include <optional>

namespace wyndlark::platform {

// A launchd job as the simulated launchd reads it from a property list, and how it runs on the
// simulated machine.
struct LaunchdJob {
    QString label;
    // The program and its arguments; the program is "Program" when given, else the first
    // argument. A "BundleProgram" is resolved against the bundle that holds the list.
    QString program;
    QStringList arguments;
    bool runAtLoad = false;
    std::optional<qint64> startInterval;
    std::map<QString, QString> environmentVariables;
    QString standardOutPath;
    QString standardErrorPath;

    // Fails with a text for people when the list is no job ("Label" missing or not a string, no
    // program, a key of the wrong type). `bundle` resolves "BundleProgram".
    [[nodiscard]] static std::expected<LaunchdJob, QString>
    fromPlist(const PropertyListValue::Dictionary& plist, const QString& bundle = {});

    // The program and arguments as they run on the machine whose root `root` links to. Jobs name
    // system tools by their absolute paths, also inside the text of a "sh -c" script, while the
    // tools of the simulated machine are installed under its root. So every absolute path in the
    // arguments that names a file installed under the root (a stand-in command) is replaced by
    // that file reached through the link: "/usr/bin/codesign" becomes
    // "<link>/usr/bin/codesign". The root's own path never goes into an argument, where a shell
    // would read it. A path starts at a "/" that begins an argument or follows a character that
    // cannot be part of a path, and runs over letters, digits and "/._-+". Every other path is
    // the host's own: /bin/sh and /bin/bash are the real shells, and a tool called by name is
    // looked up on the job's PATH (see environment()).
    [[nodiscard]] QString resolvedProgram(const RootLink& root) const;
    [[nodiscard]] QStringList resolvedArguments(const RootLink& root) const;
    [[nodiscard]] static QString resolvePaths(const QString& text, const RootLink& root);

    // The environment launchd gives a job of the user `uid`: HOME, USER, LOGNAME and SHELL of that
    // user (HOME as `own` says, when it does), a PATH that searches the machine's tool folders
    // before the host's, TMPDIR when `own` has one, WYNDLARK_PLATFORM_ROOT so that the job runs
    // on the same machine, XPC_SERVICE_NAME (the label), then the job's own
    // "EnvironmentVariables". `sessionVariables` are set
    // for every job of the user's session, as `launchctl setenv` would (the supervisor passes
    // WYNDLARK_HOME through this way, so that agents see the state folder the user chose).
    [[nodiscard]] QProcessEnvironment environment(const QString& root, unsigned uid,
                                                  const QProcessEnvironment& own,
                                                  const QStringList& sessionVariables) const;
};

} // namespace wyndlark::platform
