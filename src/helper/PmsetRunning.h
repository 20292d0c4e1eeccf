#pragma once

#include "helper/PmsetOutcome.h"

#include <QCoroTask>
#include <QStringList>

namespace wyndlark::helper {

// Runs pmset once with the given arguments; every way the run ends is an outcome, never an error.
class PmsetRunning {
public:
    virtual ~PmsetRunning() = default;
    [[nodiscard]] virtual QCoro::Task<PmsetOutcome> run(QStringList arguments) = 0;
};

} // namespace wyndlark::helper
