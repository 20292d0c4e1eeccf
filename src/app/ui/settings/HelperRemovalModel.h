#pragma once

#include "app/modes/HelperRemoval.h"
#include "app/sleep/HelperTransport.h"
#include "app/sleep/LoginItemServicing.h"
#include "runtime/OneOf.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

namespace wyndlark::ui {

// The cases of HelperRemovalModel's phase.
struct HelperRemovalPhases {
    // Nothing started.
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    // A removal runs.
    struct Working {
        bool operator==(const Working&) const = default;
    };
    // A removal finished; the message says how.
    struct Done {
        QString message;
        bool operator==(const Done&) const = default;
    };
};

// The settings' removal of the helper daemon: asks the daemon to put back what it holds,
// unregisters it only once it has, and says how that went in one sentence. Once started, the
// phase never returns to idle, so the outcome stays on screen. Whether the helper is registered is
// read when the model is made, after each removal and whenever the row shows. Main thread.
class HelperRemovalModel final : public QObject {
    Q_OBJECT

public:
    class Phase : public runtime::OneOf<HelperRemovalPhases::Idle, HelperRemovalPhases::Working,
                                        HelperRemovalPhases::Done> {
    public:
        using Idle = HelperRemovalPhases::Idle;
        using Working = HelperRemovalPhases::Working;
        using Done = HelperRemovalPhases::Done;
        using OneOf::OneOf;
    };

    // Kept for as long as a removal runs, even past the model.
    HelperRemovalModel(std::shared_ptr<const HelperTransport> transport,
                       std::shared_ptr<const LoginItemServicing> registration,
                       QObject* parent = nullptr);

    [[nodiscard]] const Phase& phase() const { return m_phase; }
    // Enabled or waiting for approval, as last read.
    [[nodiscard]] bool registered() const { return m_registered; }

    // Reads the registration again, as when the row comes on screen.
    void readRegistration();
    // Does nothing while a removal runs.
    [[nodiscard]] QCoro::Task<void> remove();

    // What the user reads of an outcome. `now` is the registration read after the removal: a
    // removal that found nothing registered did nothing, and when macOS reported a state this
    // application does not know, the helper may still be there keeping sleep off.
    [[nodiscard]] static QString message(const HelperRemoval::Outcome& outcome,
                                         const LoginItemStatus& now);

signals:
    void changed();

private:
    void setPhase(Phase phase);
    void setRegistered(const LoginItemStatus& status);

    std::shared_ptr<const HelperTransport> m_transport;
    std::shared_ptr<const LoginItemServicing> m_registration;
    Phase m_phase = Phase::Idle{};
    bool m_registered = false;
};

} // namespace wyndlark::ui
