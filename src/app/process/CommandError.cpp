#include "app/process/CommandError.h"

namespace wyndlark {

QString CommandError::Cancelled::description() const {
    return exe + QStringLiteral(" was cancelled");
}

QString CommandError::description() const {
    return std::visit([](const auto& error) { return error.description(); }, m_value);
}

} // namespace wyndlark
