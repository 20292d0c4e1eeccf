#pragma once

#include <QByteArray>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>

namespace wyndlark::testkit {

// A whole-file read that blocks its worker thread until the test releases it, as the kernel's
// read of a stuck process's argument vector does; then it reads nothing. The reader outlives the
// test's object, so a worker left behind by a timeout still finds its gate; destroying the
// object releases it.
class HeldRead {
public:
    using Reader = std::function<std::expected<QByteArray, int>(const QByteArray& path)>;

    HeldRead() = default;
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;
    ~HeldRead() { release(); }

    [[nodiscard]] Reader reader() const {
        return [gate = m_gate](const QByteArray&) -> std::expected<QByteArray, int> {
            std::unique_lock lock(gate->mutex);
            ++gate->entered;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->released; });
            return QByteArray();
        };
    }

    // Reads that have begun.
    [[nodiscard]] int entered() const {
        const std::lock_guard lock(m_gate->mutex);
        return m_gate->entered;
    }

    void release() {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->released = true;
        m_gate->changed.notify_all();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_gate = std::make_shared<State>();
};

} // namespace wyndlark::testkit
