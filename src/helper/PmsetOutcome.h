#pragma once

#include <QString>
#include <cstdint>

namespace wyndlark::helper {

// How one pmset run ended.
class PmsetOutcome {
public:
    enum class Kind { exited, couldNotRun, timedOut };

    [[nodiscard]] static PmsetOutcome exited(std::int32_t status, QString output) {
        return {Kind::exited, status, std::move(output)};
    }
    [[nodiscard]] static PmsetOutcome couldNotRun(QString description) {
        return {Kind::couldNotRun, 0, std::move(description)};
    }
    [[nodiscard]] static PmsetOutcome timedOut() { return {Kind::timedOut, 0, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::int32_t status() const { return m_status; }
    // The collected output of an `exited` run, or the launch error of `couldNotRun`.
    [[nodiscard]] const QString& text() const { return m_text; }

    bool operator==(const PmsetOutcome&) const = default;

private:
    PmsetOutcome(Kind kind, std::int32_t status, QString text)
        : m_kind(kind)
        , m_status(status)
        , m_text(std::move(text)) {}

    Kind m_kind;
    std::int32_t m_status;
    QString m_text;
};

} // namespace wyndlark::helper
