#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// What a test or `wyndlark-sim` makes the power-management root domain fail at.
struct PowerRootDomainFaults {
    bool rootDomainMissing = false; // no service matches "IOPMrootDomain"
    bool portCreateFails = false;   // a notification port cannot be created
    std::int32_t interestError = 0; // an interest registration returns this code instead of 0

    [[nodiscard]] static PowerRootDomainFaults fromJson(const QJsonObject& document);
    [[nodiscard]] QJsonObject toJson() const;
};

// The simulated machine's power-management root domain (IOPMrootDomain): its registry properties
// and the faults of its notifications, kept in <root>/sim/lid/. The clamshell state document
// holds "AppleClamshellState" (a Boolean, a number, another type, or no key at all); every write
// of it is one general-interest message (see InterestNotificationPort). A machine that never
// wrote it has an open lid.
class PowerRootDomain {
public:
    static constexpr const char* kConcern = "lid";
    static constexpr const char* kStateDocument = "clamshell.json";
    static constexpr const char* kFaultsDocument = "faults.json";
    static constexpr const char* kClamshellKey = "AppleClamshellState";

    // The first service matching "IOPMrootDomain"; absent when the machine has none or its faults
    // cannot be read. `root` is the platform root (platform::root() by default).
    [[nodiscard]] static std::optional<PowerRootDomain> lookup(const QString& root = {});

    // The registry property `key` as stored; undefined when the service has no such property or
    // its state cannot be read.
    [[nodiscard]] QJsonValue property(const QString& key) const;

    [[nodiscard]] const QString& root() const { return m_root; }
    // The injected faults (none when none are stored); fails with a text for people when they
    // cannot be read.
    [[nodiscard]] static std::expected<PowerRootDomainFaults, QString> faults(const QString& root);
    // The registry properties as stored, an open lid on a machine that never wrote them; fails
    // with a text for people when they cannot be read.
    [[nodiscard]] static std::expected<QJsonObject, QString> properties(const QString& root);

private:
    explicit PowerRootDomain(QString root)
        : m_root(std::move(root)) {}

    QString m_root;
};

} // namespace wyndlark::platform
