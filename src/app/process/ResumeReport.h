#pragma once

#include <QtGlobal>
#include <vector>

namespace wyndlark {

// What a resume or cancel-stops did with each pid, in input order; each pid is in exactly one
// list.
struct ResumeReport {
    // SIGCONT delivered.
    std::vector<qint32> resumed;
    // SIGCONT failed with an error other than "no such process".
    std::vector<qint32> failed;
    // The journal entry has no identity or an empty boot session: it can never be proven.
    std::vector<qint32> unverifiable;
    // The process's state could not be read, or was read without a boot session.
    std::vector<qint32> unobserved;
    // No such process, a different process now has the pid, or nothing to resume.
    std::vector<qint32> gone;

    bool operator==(const ResumeReport&) const = default;
};

} // namespace wyndlark
