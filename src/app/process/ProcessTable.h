#pragma once

#include "app/process/ProcessEntry.h"

#include <vector>

namespace wyndlark {

// The kernel's process table.
class ProcessTable {
public:
    ProcessTable() = delete;

    // Every process, in ascending pid order; processes that end while the table is read are left
    // out. Empty, with one error line in the log, when the table cannot be read.
    [[nodiscard]] static std::vector<ProcessEntry> snapshot();
};

} // namespace wyndlark
