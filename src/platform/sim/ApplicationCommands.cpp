/*
 * Implements the simulator's application subcommands: wake, open-fault, and update with its
 * publish and fault forms. applicationCommand maps a command name to its handler. Each handler
 * checks its arguments, returns usage() on a mismatch, and otherwise passes the work to
 * ApplicationEvents, OpenedURLs, UpdateFeed or UpdatePublisher at root(). Handlers return the int
 * exit status of the command.
 */
#include "platform/sim/ApplicationCommands.h"

#include "platform/sim/SimOutput.h"

#include "platform/ApplicationEvents.h"
#include "platform/OpenedURLs.h"
#include "platform/PlatformRoot.h"
#include "platform/UpdateFeed.h"
#include "platform/machine/UpdatePublisher.h"

#include <QTextStream>
#include <map>

namespace wyndlark::platform::sim {

namespace {

// "--name value" pairs, each name once and each one of `names`.
std::optional<std::map<QString, QString>> options(const QStringList& args,
                                                  const QStringList& names) {
    // "--from B --version 1.2 --build 42 --key k" gives four entries. An unknown or repeated name,
    // or a value where a name should be, gives nothing.
    std::map<QString, QString> found;
    for (qsizetype at = 0; at + 1 < args.size(); at += 2) {
        const QString& name = args.at(at);
        if (!name.startsWith(QStringLiteral("--")) || !names.contains(name.mid(2)) ||
            found.contains(name.mid(2))) {
            return std::nullopt;
        }
        found.emplace(name.mid(2), args.at(at + 1));
    }
    // The loop stops before a lone trailing word, so an odd count is caught here. The size check
    // makes every one of names required.
    if (args.size() % 2 != 0 || found.size() != static_cast<size_t>(names.size())) {
        return std::nullopt;
    }
    return found;
}

int publish(const QStringList& args) {
    const auto given = options(args, {QStringLiteral("from"), QStringLiteral("version"),
                                      QStringLiteral("build"), QStringLiteral("key")});
    if (!given) {
        return usage();
    }
    // The key is passed on as its UTF-8 bytes.
    const auto item = UpdatePublisher::publish(
        root(), {given->at(QStringLiteral("from")), given->at(QStringLiteral("version")),
                 given->at(QStringLiteral("build")), given->at(QStringLiteral("key")).toUtf8()});
    if (!item) {
        return fail(item.error());
    }
    QTextStream(stdout) << "published " << item->version << " (" << item->build << ") as "
                        << item->archive << "\n";
    return 0;
}

int updateFault(const QStringList& args) {
    if (args.size() != 1) {
        return usage();
    }
    const UpdateFeed feed(root());
    const auto stored = feed.faults();
    if (!stored) {
        return fail(stored.error());
    }
    // Starts from the stored faults, so setting one fault keeps the others; "clear" resets them
    // all.
    UpdateFeed::Faults faults = *stored;
    const QString& fault = args.front();
    if (fault == u"feed-unreadable") {
        faults.feedUnreadable = true;
    } else if (fault == u"download-fails") {
        faults.downloadFails = true;
    } else if (fault == u"hang") {
        faults.hang = true;
    } else if (fault == u"clear") {
        faults = {};
    } else {
        return usage();
    }
    return outcome(feed.setFaults(faults));
}

} // namespace

QString applicationUsageText() {
    return QStringLiteral(
        "  wake                        the machine wakes from sleep\n"
        "  open-fault URL|clear        opening that address fails, or no address fails\n"
        "  update publish --from BUNDLE --version V --build B --key K\n"
        "                              publish a copy of a signed bundle as version V, build B,\n"
        "                              its archive signed with K (simulated signature)\n"
        "  update fault feed-unreadable|download-fails|hang|clear\n"
        "                              make the update feed misbehave\n");
}

// A name not in the table gives an empty optional and is left for the caller to handle.
std::optional<std::function<int(const QStringList&)>> applicationCommand(const QString& name) {
    static const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("wake"), wake},
        {QStringLiteral("open-fault"), openFault},
        {QStringLiteral("update"), update},
    };
    const auto found = commands.find(name);
    if (found == commands.end()) {
        return std::nullopt;
    }
    return found->second;
}

int wake(const QStringList& args) {
    if (!args.isEmpty()) {
        return usage();
    }
    return outcome(ApplicationEvents::wake(root()));
}

int openFault(const QStringList& args) {
    if (args.size() != 1) {
        return usage();
    }
    // "clear" passes no address, which the usage text describes as no address failing.
    const std::optional<QUrl> url =
        args.front() == u"clear" ? std::nullopt : std::optional(QUrl(args.front()));
    return OpenedURLs::setRefused(url, root()) ? 0
                                               : fail(QStringLiteral("could not write the fault"));
}

int update(const QStringList& args) {
    if (args.isEmpty()) {
        return usage();
    }
    // The subcommand word is dropped before the rest is parsed.
    if (args.front() == u"publish") {
        return publish(args.mid(1));
    }
    if (args.front() == u"fault") {
        return updateFault(args.mid(1));
    }
    return usage();
}

} // namespace wyndlark::platform::sim
