#pragma once

#include "app/backstop/BackstopScheduling.h"
#include "app/backstop/BackstopTarget.h"
#include "app/backstop/BundlePinning.h"
#include "app/backstop/LoadedJob.h"
#include "app/process/CommandRunning.h"
#include "app/state/Paths.h"
#include "platform/PropertyListValue.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <expected>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace wyndlark {

// Installs and refreshes the backstop agent: a launchd agent in the user's GUI domain that, when
// loaded and every 60 s, checks that the bundle still satisfies the code requirement pinned when
// it was armed and then runs the bundle's recovery script, Contents/Resources/backstop.sh. The
// property list goes to the user's LaunchAgents folder; a new one is staged as a candidate in a
// hidden folder beside it, loaded from there, and only then moved into place.
class LaunchdBackstop final : public BackstopScheduling {
public:
    // Every launchctl run is bounded by this time-out and killed past it.
    static constexpr runtime::Seconds kCommandTimeout{15.0};
    static constexpr qint64 kStartInterval = 60;
    // What the agent runs with /bin/sh -c: $1 is the pinned requirement, $2 the bundle. One line.
    static const QString kAgentScript;

    // `pin` and `runner` are borrowed and must outlive the agent's tasks. `bundle` absent: the
    // running application's bundle when it is an ".app", else `appBundle`.
    LaunchdBackstop(const Paths& paths, const BundlePinning& pin, const CommandRunning& runner,
                    std::optional<QString> bundle = std::nullopt, QString label = defaultLabel(),
                    uid_t uid = ::getuid());

    [[nodiscard]] QCoro::Task<std::expected<void, BackstopError>> arm() override;

    [[nodiscard]] const QString& plistPath() const { return m_plistPath; }
    [[nodiscard]] const QString& bundle() const { return m_bundle; }
    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] uid_t uid() const { return m_uid; }
    // The hidden folder beside the property list where candidates are staged.
    [[nodiscard]] QString stagingDirectory() const;

    // The agent's property list for a label and what it pins.
    [[nodiscard]] static platform::PropertyListValue::Dictionary
    plistDictionary(const QString& label, const BackstopTarget& target);

    [[nodiscard]] static QString defaultLabel();

private:
    [[nodiscard]] QString domain() const;
    [[nodiscard]] QString candidatePrefix() const;
    [[nodiscard]] CommandRunning::Result launchctl(QStringList arguments) const;

    // The property list at plistPath reads as exactly this dictionary; any failure is false.
    [[nodiscard]] bool
    plistOnDiskMatches(const platform::PropertyListValue::Dictionary& wanted) const;
    // The job as `launchctl print` shows it; absent when it is not loaded.
    [[nodiscard]] QCoro::Task<std::expected<std::optional<LoadedJob>, BackstopError>>
    loadedJob() const;
    // Serialises the dictionary into a new candidate in the staging folder; gives its path.
    [[nodiscard]] std::expected<QString, BackstopError>
    writeCandidate(const platform::PropertyListValue::Dictionary& plist) const;
    // Boots out the loaded job (whatever that answers) and bootstraps the candidate.
    [[nodiscard]] QCoro::Task<std::expected<void, BackstopError>>
    reload(const QString& candidate) const;
    // Moves the candidate over the property list.
    [[nodiscard]] std::expected<void, BackstopError> publish(const QString& candidate) const;
    // Removes leftover candidates from the staging folder and from LaunchAgents itself.
    void sweepCandidates() const;
    // Removes the candidate if it is still there, then the staging folder if it is empty.
    void discard(const QString& candidate) const;

    QString m_plistPath;
    QString m_bundle;
    QString m_label;
    uid_t m_uid;
    const BundlePinning& m_pin;
    const CommandRunning& m_runner;
};

} // namespace wyndlark
