#pragma once

#include "app/sleep/HelperRegistration.h"
#include "app/sleep/HelperTransport.h"

#include <QCoroTask>
#include <QString>

namespace wyndlark {

// Takes back whatever the helper daemon holds and unregisters it. The "--helper-remove" mode
// runs it without requiring the revert; the settings' removal requires it.
class HelperRemoval {
public:
    class Outcome {
    public:
        enum class Kind { revertRefused, unreachable, unregisterFailed, removed, notRegistered };

        // The daemon refused or failed to take back what it holds; it stays registered.
        [[nodiscard]] static Outcome revertRefused(QString message) {
            return Outcome(Kind::revertRefused, std::move(message));
        }
        // The daemon gave no answer and the revert was required; it stays registered.
        [[nodiscard]] static Outcome unreachable(QString reason) {
            return Outcome(Kind::unreachable, std::move(reason));
        }
        // The system refused to unregister it.
        [[nodiscard]] static Outcome unregisterFailed(QString description) {
            return Outcome(Kind::unregisterFailed, std::move(description));
        }
        [[nodiscard]] static Outcome removed() { return Outcome(Kind::removed, {}); }
        [[nodiscard]] static Outcome notRegistered() { return Outcome(Kind::notRegistered, {}); }

        [[nodiscard]] Kind kind() const { return m_kind; }
        // The message, reason or description the outcome carries; empty for the last two.
        [[nodiscard]] const QString& text() const { return m_text; }

        bool operator==(const Outcome&) const = default;

    private:
        Outcome(Kind kind, QString text)
            : m_kind(kind)
            , m_text(std::move(text)) {}

        Kind m_kind;
        QString m_text;
    };

    HelperRemoval() = delete;

    // A daemon waiting for approval holds nothing and is unregistered without being asked; one
    // that is not registered (or not found, or in a state this application does not know) is
    // left alone. An unreachable daemon is unregistered anyway unless `requireRevert`.
    [[nodiscard]] static QCoro::Task<Outcome> run(const HelperTransport& transport,
                                                  const HelperRegistration& registration,
                                                  bool requireRevert);
};

} // namespace wyndlark
