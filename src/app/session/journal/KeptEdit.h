#pragma once

#include <QString>
#include <variant>

namespace wyndlark {

// An edit owed to one kept brightness entry of the journal (the saved level of the display or the
// keyboard backlight whose restore was refused), identified by that saved level. It changes the
// entry only while the entry is still refused and its saved level equals `value` as a 32-bit
// float; otherwise the entry has moved on and the edit does nothing.
class KeptEdit {
public:
    // A level was set since the refused restore: drop the saved level and the flag.
    struct Clear {
        float value = 0;
        friend bool operator==(const Clear&, const Clear&) = default;
    };
    // The level was restored: drop the saved level and the flag; for the display, also record
    // whether that happened under our Low Power Mode.
    struct Restored {
        float value = 0;
        bool underLowPower = false;
        friend bool operator==(const Restored&, const Restored&) = default;
    };
    // The restore failed: clear the flag so that it is tried again as an ordinary restore.
    struct Unflag {
        float value = 0;
        friend bool operator==(const Unflag&, const Unflag&) = default;
    };

    using Value = std::variant<Clear, Restored, Unflag>;

    template <typename Case>
    requires std::is_constructible_v<Value, Case> KeptEdit(Case edit)
        : m_value(std::move(edit)) {}

    [[nodiscard]] const Value& value() const { return m_value; }
    template <typename Case>
    [[nodiscard]] const Case* as() const {
        return std::get_if<Case>(&m_value);
    }
    template <typename Case>
    [[nodiscard]] Case* as() {
        return std::get_if<Case>(&m_value);
    }

    // The saved level the edit is for.
    [[nodiscard]] float level() const;
    // The log line once the journal took it, for the control named `name`:
    // "display brightness 0.5, whose restore failed, marked in the journal for retry".
    [[nodiscard]] QString written(const QString& name) const;

    friend bool operator==(const KeptEdit&, const KeptEdit&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
