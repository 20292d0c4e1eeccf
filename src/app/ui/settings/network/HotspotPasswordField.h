#pragma once

#include "runtime/OneOf.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace wyndlark::ui {

// What a save or delete of the hotspot password wrote.
struct HotspotStored {
    // The trimmed network whose entry was written or deleted.
    QString ssid;
    // The password written; empty for a delete.
    QString password;
    // An older network whose entry went in the same operation.
    std::optional<QString> removed;

    friend bool operator==(const HotspotStored&, const HotspotStored&) = default;
};

// One keychain read in flight.
struct HotspotRead {
    // The request counter the read belongs to.
    qint64 token = 0;
    // The trimmed network it reads for.
    QString ssid;
    // The edit counter when it started; none: it may never change the typed text.
    std::optional<qint64> edits;

    friend bool operator==(const HotspotRead&, const HotspotRead&) = default;
};

// What a read brought back: the password (empty for none) and the notice to show.
struct HotspotAnswer {
    QString password;
    std::optional<QString> notice;

    friend bool operator==(const HotspotAnswer&, const HotspotAnswer&) = default;
};

struct HotspotReadResultCases {
    // The network changed while the read ran: read again with this.
    struct ReadAgain {
        HotspotRead read;
        friend bool operator==(const ReadAgain&, const ReadAgain&) = default;
    };
    // The answer was applied, wholly or in part.
    struct Used {
        friend bool operator==(const Used&, const Used&) = default;
    };
    // The answer was stale: nothing changed.
    struct Dropped {
        friend bool operator==(const Dropped&, const Dropped&) = default;
    };
};

// What the finish step made of one answer.
class HotspotReadResult
    : public runtime::OneOf<HotspotReadResultCases::ReadAgain, HotspotReadResultCases::Used,
                            HotspotReadResultCases::Dropped> {
public:
    using ReadAgain = HotspotReadResultCases::ReadAgain;
    using Used = HotspotReadResultCases::Used;
    using Dropped = HotspotReadResultCases::Dropped;
    using OneOf::OneOf;
};

struct HotspotStoreOutcomeCases {
    struct Stored {
        HotspotStored stored;
        friend bool operator==(const Stored&, const Stored&) = default;
    };
    struct Failed {
        QString notice;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
};

// How a save of the typed password ended.
class HotspotStoreOutcome
    : public runtime::OneOf<HotspotStoreOutcomeCases::Stored, HotspotStoreOutcomeCases::Failed> {
public:
    using Stored = HotspotStoreOutcomeCases::Stored;
    using Failed = HotspotStoreOutcomeCases::Failed;
    using OneOf::OneOf;
};

// The state of the hotspot password field. Reads and a save of the keychain answer late, while the
// user types and the configured network changes; two counters that only grow tell which answers
// are still current. `request` rises whenever a newer keychain operation makes older answers
// stale; `edits` whenever the text changes by typing or a fill, and when a save starts. An answer
// never replaces text typed after its read started, a notice comes only from the newest operation,
// and a read fills only an empty field. Pure value; the password is never logged.
struct HotspotPasswordField {
    bool saving = false;
    // What the last successful save or delete of this view wrote.
    std::optional<HotspotStored> stored;
    std::optional<QString> notice;
    QString password;
    qint64 request = 0;
    qint64 edits = 0;

    // "Saving…", "Saved" when the last save wrote exactly this text for `ssid` (untrimmed), else
    // "Save".
    [[nodiscard]] QString buttonTitle(const QString& ssid) const;

    // The user's own change of the text; false when it is the text already there.
    bool type(const QString& text);

    // Starts a read: raises `request`; `edits` when the read may fill the text.
    [[nodiscard]] HotspotRead startRead(const QString& configuredSSID, bool mayFill);
    // Marks a save as started: every read in flight goes stale and may no longer fill.
    void startSave();

    // The finish step: applies, narrows or drops `answer` to `read`, given the configured network
    // (trimmed) now.
    HotspotReadResult finish(const HotspotRead& read, const HotspotAnswer& answer,
                             const QString& configuredSSID);

    // Applies a finished save; `ssid` is the configured network now, untrimmed. Gives the
    // notice-only read to start when the network changed while the save ran.
    [[nodiscard]] std::optional<HotspotRead> finishSave(const HotspotStoreOutcome& outcome,
                                                        const QString& ssid);

    friend bool operator==(const HotspotPasswordField&, const HotspotPasswordField&) = default;
};

} // namespace wyndlark::ui
