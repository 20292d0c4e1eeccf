/*
 * Recognises Chromium browsers and inspects their command lines. tokenize splits a command line
 * into words with shell-like quoting, and both hasBothFlags and preservedArgs work on those words.
 * hasBothFlags checks for the two switches that stop background throttling, and preservedArgs
 * keeps the arguments that choose a profile. knownBrowsers and required are built once, on first
 * call, and returned by reference.
 */
#include "app/apps/ChromiumFlags.h"

#include <QSet>

namespace wyndlark {

const QStringList& ChromiumFlags::knownBrowsers() {
    static const QStringList browsers = {
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("company.thebrowser.Browser"),
        QStringLiteral("ai.perplexity.comet"),
    };
    return browsers;
}

const QStringList& ChromiumFlags::required() {
    static const QStringList switches = {
        QStringLiteral("--disable-backgrounding-occluded-windows"),
        QStringLiteral("--disable-renderer-backgrounding"),
    };
    return switches;
}

QStringList ChromiumFlags::chromiumBundleIds(const Config& config) {
    // Known browsers come first. An entry is matched by its lower-cased text but appended as
    // written, and the duplicate check is case-sensitive, so "Com.Google.Chrome" is added beside
    // "com.google.Chrome".
    QStringList ids = knownBrowsers();
    for (const QString& entry : config.agentList) {
        const QString lower = entry.toLower();
        if ((lower.contains(QStringLiteral("chrome")) ||
             lower.contains(QStringLiteral("chromium"))) &&
            !ids.contains(entry)) {
            ids << entry;
        }
    }
    return ids;
}

QStringList ChromiumFlags::tokenize(const QString& commandLine) {
    QStringList words;
    QString word;
    // begun is kept apart from whether word is empty, so a quoted empty argument such as '' or ""
    // still yields an empty word.
    bool begun = false;
    bool inSingle = false;
    bool inDouble = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine.at(i);
        // Inside double quotes a backslash still escapes any character; inside single quotes it is
        // an ordinary character.
        if (c == u'\\' && !inSingle) {
            // The next character, whatever it is, is part of the word; a trailing backslash is
            // dropped.
            if (i + 1 < commandLine.size()) {
                word += commandLine.at(++i);
                begun = true;
            }
            continue;
        }
        // A quote of one kind inside the other kind falls through and is kept as an ordinary
        // character.
        if (c == u'\'' && !inDouble) {
            inSingle = !inSingle;
            begun = true;
            continue;
        }
        if (c == u'"' && !inSingle) {
            inDouble = !inDouble;
            begun = true;
            continue;
        }
        // A run of separators yields no empty words, because begun is false after the first one.
        if ((c == u' ' || c == u'\t' || c == u'\n') && !inSingle && !inDouble) {
            if (begun) {
                words << word;
                word.clear();
                begun = false;
            }
            continue;
        }
        word += c;
        begun = true;
    }
    // An unclosed quote is not an error: whatever was gathered becomes the last word.
    if (begun) {
        words << word;
    }
    return words;
}

bool ChromiumFlags::hasBothFlags(const QString& commandLine) {
    QSet<QString> pieces;
    for (const QString& word : tokenize(commandLine)) {
        // The name of a switch: the word up to "=", empty pieces skipped. An empty word, or one
        // of nothing but "=", has none.
        for (const QString& piece : word.split(u'=')) {
            if (!piece.isEmpty()) {
                pieces.insert(piece);
                break;
            }
        }
    }
    // "--disable-renderer-backgrounding=1" counts, through its piece before "=", but each of the
    // two switches must appear.
    return pieces.contains(required().at(0)) && pieces.contains(required().at(1));
}

QStringList ChromiumFlags::preservedArgs(const QString& commandLine) {
    QStringList kept;
    const QStringList words = tokenize(commandLine);
    // Index 0 is the executable and is skipped even if it looks like a profile argument.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word.startsWith(QStringLiteral("--user-data-dir=")) ||
            word.startsWith(QStringLiteral("--profile-directory="))) {
            kept << word;
        }
    }
    return kept;
}

} // namespace wyndlark
