#pragma once

#include <QString>
#include <cstdint>

namespace wyndlark {

// The status and message of every helper call that changes something.
struct HelperReply {
    std::int32_t status = 0;
    QString message;

    [[nodiscard]] bool succeeded() const { return status == 0; }
    [[nodiscard]] static HelperReply ok() { return {}; }

    bool operator==(const HelperReply&) const = default;
};

} // namespace wyndlark
