#pragma once

#include "runtime/Completion.h"

#include <QCoroTask>

namespace wyndlark::testkit {

// Holds back the answers of a fake until the test lets them go, so that the test decides what
// happens while a call is in progress. Open at first.
class Gate {
public:
    void close() {
        if (!m_closed) {
            m_closed = true;
            m_opened = runtime::Completion<void>();
        }
    }
    void open() {
        m_closed = false;
        m_opened.set();
    }
    [[nodiscard]] bool isClosed() const { return m_closed; }
    // Calls waiting for the gate to open.
    [[nodiscard]] int waiting() const { return m_waiting; }

    // Returns once the gate is open.
    [[nodiscard]] QCoro::Task<void> pass() {
        if (!m_closed) {
            co_return;
        }
        // A copy: what is awaited does not depend on the gate still being there.
        const runtime::Completion<void> opened = m_opened;
        ++m_waiting;
        auto waiting = opened.wait();
        co_await waiting;
        --m_waiting;
    }

private:
    bool m_closed = false;
    int m_waiting = 0;
    runtime::Completion<void> m_opened;
};

} // namespace wyndlark::testkit
