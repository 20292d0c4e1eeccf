#pragma once

#include "app/state/Config.h"

#include <QString>
#include <QStringList>

namespace wyndlark {

// Which browsers are Chromium browsers, and what their command lines say.
class ChromiumFlags {
public:
    ChromiumFlags() = delete;

    // The Chromium browsers always looked for, in order.
    [[nodiscard]] static const QStringList& knownBrowsers();
    // The two switches that keep a Chromium browser from throttling background windows.
    [[nodiscard]] static const QStringList& required();

    // The known browsers, then every agent-list entry that names a Chrome or Chromium (in any
    // letter case) and is not listed yet.
    [[nodiscard]] static QStringList chromiumBundleIds(const Config& config);
    // Splits a command line the way a shell splits words: quotes, backslashes, and only space,
    // tab and line feed between words.
    [[nodiscard]] static QStringList tokenize(const QString& commandLine);
    // Whether the command line holds both required switches (one written with "=value" counts).
    [[nodiscard]] static bool hasBothFlags(const QString& commandLine);
    // The profile arguments after the executable ("--user-data-dir=...",
    // "--profile-directory=..."), in order.
    [[nodiscard]] static QStringList preservedArgs(const QString& commandLine);
};

} // namespace wyndlark
