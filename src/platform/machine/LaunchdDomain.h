#pragma once

#include "platform/PropertyListValue.h"
#include "platform/machine/LaunchdJob.h"

#include <QString>
#include <expected>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// The jobs loaded in one domain of the simulated launchd ("gui/501"), as `launchctl` loads and
// unloads them and the supervisor (`wyndlark-sim launchd`) runs them. The machine keeps them in
// <root>/sim/launchd/<domain, "/" as "-">/: <label>.plist holds a loaded job (its property list
// as it was loaded, the path it was loaded from and an identifier of that load), and
// <label>.status.json what the supervisor last saw of the job's runs.
class LaunchdDomain {
public:
    struct Loaded {
        LaunchdJob job;
        PropertyListValue::Dictionary plist;
        QString path;
        // New at every load, so that the runs of an earlier load are not taken for this one's.
        QString loadId;
    };

    struct Status {
        QString loadId;
        std::optional<qint64> pid;
        qint64 runs = 0;
        // The last run's exit status, or the signal that ended it as its negative.
        std::optional<int> lastExit;
    };

    // A failure with the system error number that launchctl reports and its text.
    struct Failure {
        int code = 0;
        QString text;
    };

    LaunchdDomain(QString root, QString name);

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] QString folder() const;

    // Loads the job the property list at `plistPath` describes. Fails with ENOENT when there is
    // no file, EIO when it is not a regular file, no job, or a job with its label is loaded
    // already.
    [[nodiscard]] std::expected<Loaded, Failure> bootstrap(const QString& plistPath) const;
    // Unloads the job; ESRCH when none with that label is loaded.
    [[nodiscard]] std::expected<void, Failure> bootout(const QString& label) const;

    // The loaded job, absent when none with that label is loaded. A load whose file cannot be read
    // or holds no job fails with EIO and what is wrong with the file, here and in jobs().
    [[nodiscard]] std::expected<std::optional<Loaded>, Failure> job(const QString& label) const;
    [[nodiscard]] std::expected<std::vector<Loaded>, Failure> jobs() const;

    // The status of the job's current load (a fresh one when the supervisor saw none); EIO when
    // the status file cannot be read.
    [[nodiscard]] std::expected<Status, Failure> status(const Loaded& loaded) const;
    void setStatus(const QString& label, const Status& status) const;

    // The job as `launchctl print <domain>/<label>` shows it; fails as status() does.
    [[nodiscard]] std::expected<QString, Failure> print(const Loaded& loaded) const;

private:
    [[nodiscard]] QString jobFile(const QString& label) const;
    [[nodiscard]] QString statusFile(const QString& label) const;
    [[nodiscard]] std::expected<std::optional<Loaded>, Failure> read(const QString& file) const;

    QString m_root;
    QString m_name;
};

} // namespace wyndlark::platform
