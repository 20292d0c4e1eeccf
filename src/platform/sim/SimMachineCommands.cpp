// The commands that change what the application watches during a session: the battery, the
// thermal state and other applications' preferences.

#include "platform/sim/SimCommands.h"
#include "platform/sim/SimOutput.h"

#include "platform/PlatformRoot.h"
#include "platform/PowerSources.h"
#include "platform/Preferences.h"
#include "platform/ProcessThermalState.h"
#include "platform/PropertyListSerialization.h"
#include "platform/SimState.h"
#include "platform/machine/SimulatedPower.h"

#include <QFile>
#include <QTextStream>
#include <sys/stat.h>

namespace wyndlark::platform::sim {

// Checks the battery and thermal files separately in the same SimState area, so a root that has
// only one of them gets only the other one written.
std::expected<void, QString> initialPower(const QString& root) {
    const SimState state(QString::fromLatin1(PowerSources::kConcern), root);
    if (!QFile::exists(state.file(QString::fromLatin1(PowerSources::kFile)))) {
        // A missing power file becomes a battery at 100 percent on its charger; a failure here
        // returns at once and the thermal state is skipped.
        if (auto battery = SimulatedPower::setBattery(root, 100, true); !battery) {
            return battery;
        }
    }
    if (!QFile::exists(state.file(QString::fromLatin1(ProcessThermalState::kFile)))) {
        return SimulatedPower::setThermal(root, ThermalState::nominal);
    }
    return {};
}

int battery(const QStringList& args) {
    // Accepts one argument, or two when the second is exactly "--charging"; "50 on" or three
    // arguments give usage.
    if (args.isEmpty() || args.size() > 2) {
        return usage();
    }
    const bool charging = args.size() == 2;
    if (charging && args.at(1) != u"--charging") {
        return usage();
    }
    const QString& level = args.front();
    if (level == u"none") {
        // A machine without a battery cannot be charging, so "none --charging" gives usage.
        return charging ? usage() : outcome(SimulatedPower::setNoBattery(root()));
    }
    if (level == u"unreadable") {
        return outcome(SimulatedPower::setUnreadable(root(), charging));
    }
    bool ok = false;
    const int percent = level.toInt(&ok);
    // Above 100 is allowed: a battery may report more than its nominal capacity.
    if (!ok || percent < 0 || percent > 1000) {
        return usage();
    }
    return outcome(SimulatedPower::setBattery(root(), percent, charging));
}

int thermal(const QStringList& args) {
    const auto state =
        args.size() == 1 ? ProcessThermalState::fromStoredName(args.front()) : std::nullopt;
    if (!state) {
        return usage();
    }
    return outcome(SimulatedPower::setThermal(root(), *state));
}

int prefs(const QStringList& args) {
    if (args.size() < 2) {
        return usage();
    }
    const QString& action = args.at(0);
    const QString& domain = args.at(1);
    // The domain is checked before the action, so even a malformed command with a bad domain
    // reports the domain.
    if (!Preferences::isValidDomain(domain)) {
        return fail(QStringLiteral("not a preference domain: ") + domain);
    }
    if (action == u"set" && args.size() == 5) {
        const QString& type = args.at(3);
        const QString& text = args.at(4);
        std::optional<PropertyListValue> value;
        // -bool takes only the literal words true and false; "1" or "yes" leave value empty and
        // give usage.
        if (type == u"-bool" && (text == u"true" || text == u"false")) {
            value = PropertyListValue(text == u"true");
        } else if (type == u"-int") {
            bool ok = false;
            const qint64 number = text.toLongLong(&ok);
            if (ok) {
                value = PropertyListValue(number);
            }
        } else if (type == u"-string") {
            value = PropertyListValue(text);
        } else if (type == u"-data") {
            // Decoding aborts on any character outside base64, so bad input gives usage instead of
            // partly decoded bytes.
            auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
            if (bytes) {
                value = PropertyListValue(std::move(*bytes));
            }
        }
        if (!value) {
            return usage();
        }
        Preferences::setValue(args.at(2), std::move(value), domain);
    } else if (action == u"delete" && args.size() == 3) {
        // Passing nullopt removes the key, and the change is then written by synchronize below
        // like a set.
        Preferences::setValue(args.at(2), std::nullopt, domain);
    } else if (action == u"lock" && args.size() == 2) {
        const QString file = Preferences::file(root(), domain);
        // A domain without a file gets an empty one, so that there is something to lock.
        if (!QFile::exists(file)) {
            // Writes the XML form of a default PropertyListValue; a failed serialisation, open or
            // short write reports the file.
            auto xml = PropertyListSerialization::xmlData(PropertyListValue());
            QFile empty(file);
            if (!xml || !empty.open(QIODevice::WriteOnly) || empty.write(*xml) != xml->size()) {
                return fail(QStringLiteral("could not write ") + file);
            }
        }
        // Mode 0444 makes the file read-only for everyone; lock returns here without calling
        // synchronize, since it changes no value.
        return ::chmod(QFile::encodeName(file).constData(), 0444) == 0
                   ? 0
                   : fail(QStringLiteral("could not lock ") + file);
    } else {
        return usage();
    }
    // set and delete reach here, and their exit status depends on whether the domain could be
    // written.
    return Preferences::synchronize(domain)
               ? 0
               : fail(QStringLiteral("could not write the preferences of ") + domain);
}

} // namespace wyndlark::platform::sim
