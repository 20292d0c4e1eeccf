#pragma once

#include "app/backstop/BackstopScheduling.h"
#include "app/backstop/BackstopTarget.h"
#include "app/process/CommandError.h"
#include "app/process/ShellResult.h"
#include "app/state/Paths.h"
#include "helperkit/CodeRequirement.h"
#include "platform/PropertyListValue.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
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
    // The code requirement to pin for a bundle.
    using Pin =
        std::function<std::expected<QString, CodeRequirement::CheckError>(const QString& bundle)>;
    // Runs one command to its end.
    using Run = std::function<QCoro::Task<std::expected<ShellResult, CommandError>>(
        QString exe, QStringList args)>;

    // A job as launchd holds it, reduced to what decides whether it is the wanted one.
    struct LoadedJob {
        QStringList programArguments;
        std::optional<qint64> runInterval;

        LoadedJob() = default;
        LoadedJob(QStringList arguments, std::optional<qint64> interval)
            : programArguments(std::move(arguments))
            , runInterval(interval) {}
        // "ProgramArguments" when it is a list of strings (else empty), "StartInterval" when it
        // is an integer (else absent).
        explicit LoadedJob(const platform::PropertyListValue::Dictionary& plist);

        bool operator==(const LoadedJob&) const = default;
    };

    static constexpr double kCommandTimeout = 15.0;
    static constexpr qint64 kStartInterval = 60;
    // What the agent runs with /bin/sh -c: $1 is the pinned requirement, $2 the bundle. One line.
    static const QString kAgentScript;

    // `bundle` absent: the running application's bundle when it is an ".app", else `appBundle`.
    explicit LaunchdBackstop(const Paths& paths, std::optional<QString> bundle = std::nullopt,
                             Pin pin = defaultPin, QString label = defaultLabel(),
                             uid_t uid = ::getuid(), Run run = defaultRun);

    [[nodiscard]] QCoro::Task<std::expected<void, BackstopError>> arm() override;

    [[nodiscard]] const QString& plistPath() const { return m_plistPath; }
    [[nodiscard]] const QString& bundle() const { return m_bundle; }
    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] uid_t uid() const { return m_uid; }
    [[nodiscard]] QString stagingDirectory() const;

    [[nodiscard]] static platform::PropertyListValue::Dictionary
    plistDictionary(const QString& label, const BackstopTarget& target);
    // The property list at plistPath reads as exactly this dictionary; any failure is false.
    [[nodiscard]] bool
    plistOnDiskMatches(const platform::PropertyListValue::Dictionary& wanted) const;
    // The job as `launchctl print` shows it; absent when it is not loaded.
    [[nodiscard]] QCoro::Task<std::expected<std::optional<LoadedJob>, BackstopError>>
    loadedJob() const;
    // Reads the program arguments and the run interval out of `launchctl print`; absent when the
    // output holds no arguments block, more than one, or one that does not close.
    [[nodiscard]] static std::optional<LoadedJob> loadedJobFromPrint(const QString& output);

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

    [[nodiscard]] static QString defaultLabel();
    [[nodiscard]] static std::expected<QString, CodeRequirement::CheckError>
    defaultPin(const QString& bundle);
    [[nodiscard]] static QCoro::Task<std::expected<ShellResult, CommandError>>
    defaultRun(QString exe, QStringList args);

private:
    [[nodiscard]] QString domain() const;
    [[nodiscard]] QString candidatePrefix() const;

    QString m_plistPath;
    QString m_bundle;
    QString m_label;
    uid_t m_uid;
    Pin m_pin;
    Run m_run;
};

} // namespace wyndlark
