#pragma once

#include "app/process/ProcessEntry.h"

#include <vector>

namespace wyndlark {

// The whole process table at one moment, from /proc.
class ProcessTable {
public:
    ProcessTable() = delete;

    // Every process that could be read, in ascending pid order; empty when the table cannot be
    // read at all. A process that ends while the table is read is left out.
    [[nodiscard]] static std::vector<ProcessEntry> snapshot();
};

} // namespace wyndlark
