#pragma once

#include <csignal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace wyndlark::runtime::posix {

// A descriptor that names one process for as long as it is open (a pidfd): unlike a pid, it can
// never come to name a later process. Through syscall(2): this C library's <sys/pidfd.h> declares
// its wrappers without C linkage. Both give -1 with errno set on failure.
[[nodiscard]] inline int openProcessDescriptor(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

[[nodiscard]] inline int signalThroughDescriptor(int processDescriptor, int signal) {
    return static_cast<int>(
        ::syscall(SYS_pidfd_send_signal, processDescriptor, signal, nullptr, 0u));
}

} // namespace wyndlark::runtime::posix
