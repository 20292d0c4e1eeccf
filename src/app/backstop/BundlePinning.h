#pragma once

#include "helperkit/CodeRequirement.h"

#include <QString>
#include <expected>

namespace wyndlark {

// The code requirement the backstop agent pins for a bundle, checked against that bundle.
class BundlePinning {
public:
    virtual ~BundlePinning() = default;

    [[nodiscard]] virtual std::expected<QString, CodeRequirement::CheckError>
    requirement(const QString& bundle) const = 0;
};

} // namespace wyndlark
