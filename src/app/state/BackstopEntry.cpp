/*
 * Converts backstop entries to the state tool's text lines, and the tool's argument words back
 * into entries. fromArguments walks the words once, and each keyword takes its operands with it.
 * It gives up on the whole list at the first word it cannot place.
 */
#include "app/state/BackstopEntry.h"

namespace wyndlark {

namespace {

struct Line {
    QString operator()(const BackstopEntry::Sleep&) const { return QStringLiteral("sleep"); }
    QString operator()(const BackstopEntry::LowPower&) const { return QStringLiteral("lowpower"); }
    QString operator()(const BackstopEntry::Frozen& e) const {
        // A process whose identity cannot be written as a provable line falls back to its bare
        // pid. fromArguments never reads that form back, because "frozen" needs four words after
        // it.
        return QStringLiteral("frozen ") +
               e.process.encodeLine().value_or(QString::number(e.process.pid));
    }
    QString operator()(const BackstopEntry::Docker&) const { return QStringLiteral("docker"); }
    QString operator()(const BackstopEntry::AppNap& e) const {
        return QStringLiteral("appnap ") + e.bundleId;
    }
};

} // namespace

QString BackstopEntry::line() const {
    return std::visit(Line{}, value);
}

std::optional<std::vector<BackstopEntry>> BackstopEntry::fromArguments(const QStringList& words) {
    std::vector<BackstopEntry> entries;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word == u"sleep") {
            entries.push_back({Sleep{}});
        } else if (word == u"lowpower") {
            entries.push_back({LowPower{}});
        } else if (word == u"docker") {
            entries.push_back({Docker{}});
        } else if (word == u"appnap" && i + 1 < words.size()) {
            // The pre-increment consumes the bundle id so the loop does not read it as a keyword.
            // A trailing appnap with nothing after it fails the whole list.
            entries.push_back({AppNap{words.at(++i)}});
        } else if (word == u"frozen" && i + 4 < words.size()) {
            // Four words joined by single spaces split back into the same four only when none
            // of them holds a space.
            auto process = FrozenProcess::decodeLine(words.mid(i + 1, 4).join(u' '));
            if (!process) {
                return std::nullopt;
            }
            entries.push_back({Frozen{std::move(*process)}});
            // Skips the four fields already consumed; with the loop's ++i, the next word read is
            // the one after them.
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return entries;
}

} // namespace wyndlark
