// The launchctl stand-in over the simulated launchd (see platform/LaunchdDomain.h):
//   launchctl print <domain>/<label>
//   launchctl bootstrap <domain> <plist path>
//   launchctl bootout <domain>/<label>
// A user may name only their own GUI domain, gui/<uid>; root may name any.

#include "platform/commands/StandIn.h"
#include "platform/machine/LaunchdDomain.h"

#include <QJsonObject>
#include <optional>
#include <unistd.h>

using namespace wyndlark::platform;

namespace {

// Shared by every command line that matches no subcommand, including a known subcommand with the
// wrong number of arguments; exit status 64.
int usage() {
    StandIn::err(QStringLiteral("Usage: launchctl <subcommand> ... | help [subcommand]\n"
                                "Subcommands: bootstrap, bootout, print\n"));
    return 64;
}

// The domain ("gui/501") of a domain target, when the caller may act on it.
std::optional<QString> permittedDomain(const QString& target) {
    // A domain target splits into exactly two parts: "gui/501" passes this check, while "system"
    // (one part) and "gui/501/x" (three parts) are refused.
    const QStringList parts = target.split(u'/');
    if (parts.size() != 2 || parts.front() != u"gui") {
        return std::nullopt;
    }
    bool ok = false;
    // The uid must parse as an unsigned number. Root (uid 0) may name any uid; anyone else only
    // their own, so a caller with uid 501 is refused "gui/502".
    const uint uid = parts.at(1).toUInt(&ok);
    if (!ok || (::getuid() != 0 && uid != ::getuid())) {
        return std::nullopt;
    }
    // The target is returned as given, not rebuilt from the parsed uid.
    return target;
}

// "gui/501/label" split into its domain and label.
std::optional<std::pair<QString, QString>> serviceTarget(const QString& target) {
    // The label is cut at the last slash, so "gui/501/com.x" gives domain "gui/501" and label
    // "com.x". A target with no slash, or one starting with a slash, is refused. A trailing slash,
    // as in "gui/501/", leaves an empty label, which is refused below.
    const qsizetype slash = target.lastIndexOf(u'/');
    if (slash <= 0) {
        return std::nullopt;
    }
    const auto domain = permittedDomain(target.left(slash));
    const QString label = target.mid(slash + 1);
    if (!domain || label.isEmpty()) {
        return std::nullopt;
    }
    return std::pair{*domain, label};
}

// Takes the text after the first slash: "gui/501" gives "501". Only used for domains that
// permittedDomain has accepted.
QString uidOf(const QString& domain) {
    return domain.mid(domain.indexOf(u'/') + 1);
}

// The domain's state could not be read: said, never taken for a job that is not loaded.
int unreadable(const LaunchdDomain::Failure& failure) {
    // The exit status is the failure's own code.
    StandIn::err(QStringLiteral("launchctl: ") + failure.text + u'\n');
    return failure.code;
}

} // namespace

int main(int argc, char** argv) {
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    const QStringList& args = command.arguments();
    if (args.isEmpty()) {
        return usage();
    }
    const QString& subcommand = args.front();

    if (subcommand == u"print" && args.size() == 2) {
        const auto service = serviceTarget(args.at(1));
        if (!service) {
            StandIn::err(QStringLiteral("Bad request.\nCould not find domain for ") + args.at(1) +
                         u'\n');
            return 113;
        }
        const LaunchdDomain domain(command.root(), service->first);
        // An error here means the domain could not be read. A result holding no job means the
        // label is not loaded.
        const auto loaded = domain.job(service->second);
        if (!loaded) {
            return unreadable(loaded.error());
        }
        if (!*loaded) {
            StandIn::err(QStringLiteral("Could not find service \"") + service->second +
                         QStringLiteral("\" in domain for user gui: ") + uidOf(service->first) +
                         u'\n');
            return 113;
        }
        // Printing reads the domain again and can fail on its own, separately from the lookup
        // above.
        const auto printed = domain.print(**loaded);
        if (!printed) {
            return unreadable(printed.error());
        }
        StandIn::out(*printed);
        return 0;
    }

    if (subcommand == u"bootstrap" && args.size() == 3) {
        // Bootstrap takes a bare domain, not a service target. The plist path goes to
        // LaunchdDomain unchecked.
        const auto domainName = permittedDomain(args.at(1));
        if (!domainName) {
            StandIn::err(QStringLiteral("Bootstrap failed: 1: Operation not permitted\n"));
            return 1;
        }
        const auto loaded = LaunchdDomain(command.root(), *domainName).bootstrap(args.at(2));
        if (!loaded) {
            StandIn::err(QStringLiteral("Bootstrap failed: ") +
                         QString::number(loaded.error().code) + QStringLiteral(": ") +
                         loaded.error().text + u'\n');
            // As with reading failures, the exit status is the failure's code rather than a fixed
            // 1.
            return loaded.error().code;
        }
        return 0;
    }

    if (subcommand == u"bootout" && args.size() == 2) {
        const auto service = serviceTarget(args.at(1));
        if (!service) {
            // An unparsable or unpermitted target is reported as not permitted, with status 1,
            // whatever the reason.
            StandIn::err(QStringLiteral("Boot-out failed: 1: Operation not permitted\n"));
            return 1;
        }
        const auto removed = LaunchdDomain(command.root(), service->first).bootout(service->second);
        if (!removed) {
            StandIn::err(QStringLiteral("Boot-out failed: ") +
                         QString::number(removed.error().code) + QStringLiteral(": ") +
                         removed.error().text + u'\n');
            return removed.error().code;
        }
        return 0;
    }

    // Reached by an unknown subcommand or wrong argument count, e.g. "print" with no target.
    return usage();
}
