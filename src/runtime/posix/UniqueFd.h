#pragma once

#include <unistd.h>
#include <utility>

namespace wyndlark {

// Sole owner of one file descriptor, closed when the owner goes. A descriptor left open by an
// early return can hold a lock or a pipe end for the life of the process, so every descriptor
// this code opens lives in one of these from the moment it exists.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool isValid() const { return m_fd >= 0; }

    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

    void reset(int fd = -1) {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0) {
            // Linux releases the descriptor even when close reports EINTR; retrying could close
            // a descriptor another thread has just been given.
            ::close(old);
        }
    }

private:
    int m_fd = -1;
};

} // namespace wyndlark
