#pragma once

#include <functional>
#include <optional>

namespace wyndlark::ui {

// Hands the strip's width to the status item, once per width: an equal width writes nothing.
class StatusWidthWriter {
public:
    explicit StatusWidthWriter(std::function<void(double)> apply)
        : m_apply(std::move(apply)) {}

    void write(double width) {
        if (m_current == width) {
            return;
        }
        m_current = width;
        if (m_apply) {
            m_apply(width);
        }
    }
    [[nodiscard]] std::optional<double> current() const { return m_current; }

private:
    std::function<void(double)> m_apply;
    std::optional<double> m_current;
};

} // namespace wyndlark::ui
