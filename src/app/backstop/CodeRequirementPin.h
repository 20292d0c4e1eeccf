#pragma once

#include "app/backstop/BundlePinning.h"

namespace wyndlark {

// The requirement of the code that runs: inside an ".app" the running code's own designated
// requirement, which the bundle must be the running one to get; outside one (a development
// build), the bundle's designated requirement. Either way the bundle must satisfy it now.
class CodeRequirementPin final : public BundlePinning {
public:
    [[nodiscard]] std::expected<QString, CodeRequirement::CheckError>
    requirement(const QString& bundle) const override;
};

} // namespace wyndlark
