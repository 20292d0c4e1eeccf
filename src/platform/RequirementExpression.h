#pragma once

#include "platform/CodeSignature.h"

#include <QString>
#include <expected>
#include <vector>

namespace wyndlark::platform {

// A compiled code requirement. The language is the part of the system's requirement language that
// the program's requirements use: clauses joined by "and", each one of
//   identifier "<id>"
//   anchor apple generic
//   certificate <leaf|root|N>[field.<oid>]
//   certificate <leaf|root|N>[subject.<CN|OU>] = "<value>"
// where a value may also be written without quotes when it is a plain word.
class RequirementExpression {
public:
    // The syntax problem as text when `text` does not compile.
    [[nodiscard]] static std::expected<RequirementExpression, QString> parse(const QString& text);

    [[nodiscard]] bool isSatisfiedBy(const CodeSignature& signature) const;

private:
    struct Clause {
        enum class Kind { identifier, appleGenericAnchor, certificateField, certificateSubject };
        Kind kind;
        // Certificate position: 0 is the leaf, -1 the anchor, other negatives count back from it.
        int slot = 0;
        QString key;
        QString value;
    };

    [[nodiscard]] static bool holds(const Clause& clause, const CodeSignature& signature);

    std::vector<Clause> m_clauses;
};

} // namespace wyndlark::platform
