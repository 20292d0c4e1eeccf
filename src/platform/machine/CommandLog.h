#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <vector>

namespace wyndlark::platform {

// Every run of a stand-in command, one JSON object per line in <root>/sim/commands.log, so that
// tests can see what the program ran, with which arguments, as whom and in which environment.
struct CommandLog {
    struct Entry {
        QString time;    // ISO 8601 UTC with milliseconds
        QString command; // the system path, such as /usr/bin/pmset
        QStringList arguments;
        unsigned uid = 0;
        long long pid = 0;
        // Names only: values may be secrets.
        QStringList environment;
    };

    [[nodiscard]] static QString file(const QString& root);
    // Appends one line in a single write, so concurrent runs never interleave. False when it
    // could not be written, at once when the log is not a regular file.
    static bool append(const QString& root, const Entry& entry);
    // Fails with a text for people when the log cannot be read.
    [[nodiscard]] static std::expected<std::vector<Entry>, QString> read(const QString& root);
};

} // namespace wyndlark::platform
