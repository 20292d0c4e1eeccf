#pragma once

#include "runtime/OneOf.h"

#include <QString>

namespace wyndlark {

// The cases of KeptEdit.
struct KeptEditCases {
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
};

// An edit owed to one kept brightness entry of the journal (the saved level of the display or the
// keyboard backlight whose restore was refused), identified by that saved level. It changes the
// entry only while the entry is still refused and its saved level equals `value` as a 32-bit
// float; otherwise the entry has moved on and the edit does nothing.
class KeptEdit
    : public runtime::OneOf<KeptEditCases::Clear, KeptEditCases::Restored, KeptEditCases::Unflag> {
public:
    using Clear = KeptEditCases::Clear;
    using Restored = KeptEditCases::Restored;
    using Unflag = KeptEditCases::Unflag;

    using OneOf::OneOf;

    // The saved level the edit is for.
    [[nodiscard]] float level() const;
    // The log line once the journal took it, for the control named `name`:
    // "display brightness 0.5, whose restore failed, marked in the journal for retry".
    [[nodiscard]] QString written(const QString& name) const;
};

} // namespace wyndlark
