#pragma once

#include <QString>
#include <QtGlobal>
#include <variant>

namespace wyndlark {

// A battery reading: the charge in percent, a battery whose charge cannot be read (with the count
// of such readings in a row), or no battery at all.
class BatteryStatus {
public:
    // Rounded to the nearest whole percent; not clamped, so a battery may read above 100.
    struct Percent {
        qint64 value = 0;
        friend bool operator==(const Percent&, const Percent&) = default;
    };
    // `misses` counts consecutive unreadable readings: 1 or 2.
    struct Unreadable {
        int misses = 1;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };

    using Value = std::variant<Percent, Unreadable, None>;

    BatteryStatus()
        : m_value(None{}) {}
    BatteryStatus(Percent value)
        : m_value(value) {}
    BatteryStatus(Unreadable value)
        : m_value(value) {}
    BatteryStatus(None value)
        : m_value(value) {}

    [[nodiscard]] static BatteryStatus percent(qint64 value) { return Percent{value}; }
    [[nodiscard]] static BatteryStatus unreadable(int misses) { return Unreadable{misses}; }
    [[nodiscard]] static BatteryStatus none() { return None{}; }

    [[nodiscard]] const Value& value() const { return m_value; }

    // The reading when it is of that kind, else null.
    template <typename T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&m_value);
    }

    friend bool operator==(const BatteryStatus&, const BatteryStatus&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
