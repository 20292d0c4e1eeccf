// The codesign stand-in over simulated signatures (see platform/CodeSignature.h):
//   codesign --sign IDENTITY [--identifier ID] [--force] PATH
//   codesign --verify [--strict] [--deep] [--verbose] [-R=REQUIREMENT] PATH
// Verification is always strict: every sealed file must be unchanged (contents and mode), nothing
// added, nothing there that no seal covers (a FIFO, a device, a name that is not UTF-8, a
// set-user-ID or set-group-ID bit), nothing that group or others may write, no link may lead out
// of the bundle, and the main executable must be a sealed regular file in it. Signing takes write
// access away from group and others, then refuses what verification would refuse.

#include "platform/CodeSigningStatus.h"
#include "platform/RequirementExpression.h"
#include "platform/StaticCode.h"
#include "platform/commands/StandIn.h"

#include <QJsonObject>
#include <optional>

using namespace wyndlark::platform;

namespace {

int usage() {
    StandIn::err(QStringLiteral("Usage: codesign -s identity [-i identifier] [-f] path\n"
                                "       codesign -v [--strict] [-R=requirement] path\n"));
    return 2;
}

QString statusText(std::int32_t status) {
    return CodeSigningStatus::message(status).value_or(QStringLiteral("OSStatus ") +
                                                       QString::number(status));
}

int verify(const QString& path, const std::optional<QString>& requirementText, bool verbose) {
    std::optional<RequirementExpression> requirement;
    if (requirementText) {
        auto parsed = RequirementExpression::parse(*requirementText);
        if (!parsed) {
            StandIn::err(QStringLiteral("codesign: invalid requirement: ") + parsed.error() +
                         u'\n');
            return 1;
        }
        requirement = std::move(*parsed);
    }
    const auto code = StaticCode::create(path);
    if (!code) {
        StandIn::err(path + QStringLiteral(": ") + statusText(code.error()) + u'\n');
        return 1;
    }
    const auto validity = code->checkValidity(requirement ? &*requirement : nullptr);
    if (validity.status == CodeSigningStatus::requirementFailed) {
        if (verbose) {
            StandIn::err(path + QStringLiteral(": valid on disk\n"));
        }
        StandIn::err(QStringLiteral("test-requirement: ") + statusText(validity.status) + u'\n');
        return 3;
    }
    if (validity.status != CodeSigningStatus::ok) {
        QString text = path + QStringLiteral(": ") + statusText(validity.status) + u'\n';
        for (const auto& file : validity.altered) {
            text += QStringLiteral("file modified: ") + file + u'\n';
        }
        for (const auto& file : validity.missing) {
            text += QStringLiteral("file missing: ") + file + u'\n';
        }
        for (const auto& file : validity.added) {
            text += QStringLiteral("file added: ") + file + u'\n';
        }
        for (const auto& link : validity.links) {
            text += QStringLiteral("symbolic link: ") + link + u'\n';
        }
        for (const auto& why : validity.invalid) {
            text += why + u'\n';
        }
        StandIn::err(text);
        return 1;
    }
    if (verbose) {
        StandIn::err(path + QStringLiteral(": valid on disk\n") + path +
                     QStringLiteral(": satisfies its Designated Requirement\n"));
    }
    return 0;
}

int sign(const QString& path, const QString& identity, const QString& identifier, bool force) {
    const auto code = StaticCode::create(path);
    if (!code) {
        StandIn::err(path + QStringLiteral(": ") + statusText(code.error()) + u'\n');
        return 1;
    }
    if (force && code->signature()) {
        StandIn::err(path + QStringLiteral(": replacing existing signature\n"));
    }
    if (auto signed_ = code->sign(identity, identifier, force); !signed_) {
        StandIn::err(QStringLiteral("error: ") + signed_.error() + u'\n');
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.begin(rule)) {
        return *status;
    }
    QStringList args = command.arguments();
    std::optional<QString> identity;
    std::optional<QString> requirement;
    QString identifier;
    bool verifying = false;
    bool force = false;
    bool verbose = false;
    QString path;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const auto next = [&]() -> std::optional<QString> {
            return i + 1 < args.size() ? std::optional<QString>(args.at(++i)) : std::nullopt;
        };
        if (arg == u"--sign" || arg == u"-s") {
            identity = next();
            if (!identity) {
                return usage();
            }
        } else if (arg == u"--identifier" || arg == u"-i") {
            const auto value = next();
            if (!value) {
                return usage();
            }
            identifier = *value;
        } else if (arg == u"--force" || arg == u"-f") {
            force = true;
        } else if (arg == u"--verify" || arg == u"-v") {
            verifying = true;
        } else if (arg == u"--verbose") {
            verbose = true;
        } else if (arg == u"--strict" || arg == u"--deep") {
            // Verification is always strict and covers the nested code a bundle seals.
        } else if (arg.startsWith(u"-R")) {
            // "-R=<text>" or "-R" "=<text>": a leading "=" marks requirement text.
            const std::optional<QString> value =
                arg.size() > 2 ? std::optional<QString>(arg.mid(2)) : next();
            if (!value || !value->startsWith(u'=')) {
                StandIn::err(QStringLiteral("codesign: -R takes requirement text after \"=\"\n"));
                return 2;
            }
            requirement = value->mid(1);
        } else if (arg.startsWith(u'-') || !path.isEmpty()) {
            return usage();
        } else {
            path = arg;
        }
    }
    if (path.isEmpty() || verifying == identity.has_value()) {
        return usage();
    }
    return verifying ? verify(path, requirement, verbose)
                     : sign(path, *identity, identifier, force);
}
