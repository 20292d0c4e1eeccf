#pragma once

#include "helper/LeaseStoring.h"

#include <QString>

namespace wyndlark::helper {

// The lease as one compact JSON object ({"sleepDisabled":true,"lowPower":false,"deadline":<seconds
// since 1970>}) in a file only root can read, in a folder only root can enter.
class FileLeaseStore final : public LeaseStoring {
public:
    explicit FileLeaseStore(QString path)
        : m_path(std::move(path)) {}

    // /var/db/wyndlark/lease.json of the machine.
    [[nodiscard]] static FileLeaseStore& standard();

    [[nodiscard]] const QString& path() const { return m_path; }

    // Never fails: anything but a missing file that does not decode as a lease is `unreadable`.
    [[nodiscard]] LeaseRecord load() override;
    // Written atomically: a reader sees the old content or the new, never a part.
    [[nodiscard]] std::expected<void, LeaseStoreError>
    save(const std::optional<Lease>& lease) override;

private:
    QString m_path;
};

} // namespace wyndlark::helper
