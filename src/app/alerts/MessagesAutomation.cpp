/*
 * Sends one message by normalizing the handle, building the script source with MessagesScript, and
 * then compiling and running it as a task on the object's SerialChain. A script error is mapped to
 * a PhoneAlertError by its error number. A script that fails to compile, or an unlisted number,
 * becomes the other case.
 */
#include "app/alerts/MessagesAutomation.h"

#include "app/alerts/MessagesScript.h"
#include "platform/AppleScript.h"

namespace wyndlark {

namespace {

PhoneAlertError errorFor(const platform::AppleScriptErrorInfo& info) {
    // An error without a number counts as 0 and so falls to the default case.
    const int number = info.number.value_or(0);
    switch (number) {
    case -1743:
        return PhoneAlertError::AutomationDenied{};
    case -10006:
    case -1728:
    case -1719:
        return PhoneAlertError::NoIMessageAccount{};
    default:
        return PhoneAlertError::other(
            info.message.value_or(QStringLiteral("AppleScript error ") + QString::number(number)));
    }
}

} // namespace

MessagesAutomation::MessagesAutomation(runtime::Clock& clock)
    : m_clock(clock) {}

QCoro::Task<PhoneMessageSending::Result> MessagesAutomation::send(QString text, QString handle) {
    const std::optional<QString> normalized = MessagesScript::normalizedHandle(handle);
    if (!normalized) {
        co_return std::unexpected(PhoneAlertError::InvalidHandle{});
    }
    const QString source = MessagesScript::source(text, *normalized);
    // Compilation also happens inside the queued task, so it waits its turn too; the source is
    // captured by value, so the task holds its own copy.
    auto sent = m_queue.run([this, source]() -> QCoro::Task<Result> {
        const std::optional<platform::AppleScript> script = platform::AppleScript::create(source);
        if (!script) {
            co_return std::unexpected(
                PhoneAlertError::other(QStringLiteral("script did not compile")));
        }
        auto executed = script->execute(m_clock);
        const std::optional<platform::AppleScriptErrorInfo> error = co_await executed;
        if (error) {
            co_return std::unexpected(errorFor(*error));
        }
        co_return Result{};
    });
    co_return co_await sent;
}

} // namespace wyndlark
