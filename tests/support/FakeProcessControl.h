#pragma once

#include "app/process/SignalProcessControl.h"

#include <optional>
#include <vector>

namespace wyndlark::testkit {

// Signals real processes through the live control, unless a test scripts what a resume reports;
// records every list it was asked to resume.
class FakeProcessControl final : public ProcessSignaling {
public:
    std::optional<ResumeReport> resumeReport;
    std::vector<std::vector<FrozenProcess>> resumed;

    SuspendReport suspend(const std::vector<FrozenProcess>& processes,
                          const ExpectedParents& expectedParents) override {
        return m_live.suspend(processes, expectedParents);
    }
    ResumeReport resume(const std::vector<FrozenProcess>& processes) override {
        resumed.push_back(processes);
        return resumeReport ? *resumeReport : m_live.resume(processes);
    }
    ResumeReport cancelStops(const std::vector<FrozenProcess>& processes) override {
        return m_live.cancelStops(processes);
    }

private:
    SignalProcessControl m_live;
};

} // namespace wyndlark::testkit
