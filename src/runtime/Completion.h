#pragma once

#include "runtime/MainThread.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace wyndlark::runtime {

// A value that arrives once and that any number of coroutines can await, before or after it
// arrives. Copies share one state. Main thread only: a worker posts its result back first.
template <typename T>
class Completion {
    // Declared first: the awaiter below names it, and a member type is not visible above its
    // declaration there.
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion()
        : m_state(std::make_shared<State>()) {}

    // The first value wins; later ones are ignored and reported with false. Waiters resume inline,
    // in the order they started waiting.
    bool set(T value) const {
        assertMainThread();
        if (m_state->value) {
            return false;
        }
        m_state->value.emplace(std::move(value));
        auto waiters = std::exchange(m_state->waiters, {});
        for (auto waiter : waiters) {
            waiter.resume();
        }
        return true;
    }

    [[nodiscard]] bool isSet() const { return m_state->value.has_value(); }
    [[nodiscard]] const T* value() const { return m_state->value ? &*m_state->value : nullptr; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) {
            assertMainThread();
            state->waiters.push_back(handle);
        }
        T await_resume() const { return *state->value; }
    };
    [[nodiscard]] Awaiter wait() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

// A completion that carries no value: a one-shot signal.
template <>
class Completion<void> {
public:
    bool set() const { return m_inner.set(std::monostate{}); }
    [[nodiscard]] bool isSet() const { return m_inner.isSet(); }

    struct Awaiter {
        Completion<std::monostate>::Awaiter inner;
        bool await_ready() const noexcept { return inner.await_ready(); }
        void await_suspend(std::coroutine_handle<> handle) { inner.await_suspend(handle); }
        void await_resume() const noexcept {}
    };
    [[nodiscard]] Awaiter wait() const { return Awaiter{m_inner.wait()}; }

private:
    Completion<std::monostate> m_inner;
};

} // namespace wyndlark::runtime
