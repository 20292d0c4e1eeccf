/*
 * Sends the helper daemon's commands over its socket. Each public method encodes a request made of
 * a selector, a flag and a deadline, then hands it to call. call runs one HelperChannel exchange,
 * bounded by the time-out and checked against the code requirement. It turns a channel failure
 * into a HelperUnreachableError with a short reason from reasonFor, and decodes the answer with
 * the decoder it is given. standard() builds the transport from HelperConstants.
 */
#include "app/sleep/XPCHelperTransport.h"

#include "helperkit/HelperChannel.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "runtime/Text.h"

namespace wyndlark {

namespace {

// What the caller learns about an exchange that got no answer. A connection the socket refused,
// one to a listener that is not the helper's code, and one the daemon turned away (this caller
// failed its policy or code requirement) are invalidated, as a connection that fails a code
// requirement is; a connection that closes after the daemon was ready, before the answer, was
// interrupted.
QString reasonFor(const HelperChannelError& error, runtime::Seconds timeout) {
    // These three failures share one reason, so a caller cannot tell a daemon that is absent from
    // one that refused it.
    if (error.is<HelperChannelError::CouldNotConnect>() ||
        error.is<HelperChannelError::RequirementNotSatisfied>() ||
        error.is<HelperChannelError::Refused>()) {
        return QStringLiteral("the connection was invalidated");
    }
    if (error.is<HelperChannelError::ClosedWithoutAnswer>()) {
        return QStringLiteral("the connection was interrupted");
    }
    if (error.is<HelperChannelError::TimedOut>()) {
        return QStringLiteral("no answer within ") + text::truncated(timeout.count()) +
               QStringLiteral(" s");
    }
    // Any other channel error, such as a malformed answer, passes on its own description.
    return error.description();
}

// Seconds since 1970 as the daemon reads a deadline; 0 for none.
double wireDeadline(std::optional<runtime::WallTime> deadline) {
    return deadline ? runtime::secondsSince1970(*deadline) : 0.0;
}

} // namespace

XPCHelperTransport::XPCHelperTransport(QString machService, QString requirement,
                                       runtime::Seconds timeout)
    : m_machService(std::move(machService))
    , m_requirement(std::move(requirement))
    , m_timeout(timeout) {}

XPCHelperTransport XPCHelperTransport::standard() {
    return XPCHelperTransport(HelperConstants::machService(), HelperConstants::helperRequirement(),
                              HelperConstants::clientTimeout);
}

template <typename T>
HelperTransport::Result<T>
XPCHelperTransport::call(QByteArray request,
                         std::function<std::optional<T>(const QByteArray&)> decode) const {
    // The socket path is derived from the Mach service name. The requirement goes with the
    // exchange so that a listener which is not the helper's code is rejected.
    auto exchange = HelperChannel::exchange(HelperWire::socketPath(m_machService),
                                            std::move(request), m_timeout, m_requirement);
    const auto outcome = co_await exchange;
    const auto& answer = outcome.answer;
    if (!answer) {
        co_return std::unexpected(HelperUnreachableError{reasonFor(answer.error(), m_timeout)});
    }
    // decode returns nothing for bytes it cannot read. That case is reported with the
    // malformed-answer description, the same text reasonFor would give for that channel error.
    if (auto value = decode(*answer)) {
        co_return std::move(*value);
    }
    co_return std::unexpected(HelperUnreachableError{
        HelperChannelError(HelperChannelError::MalformedAnswer{}).description()});
}

HelperTransport::Result<std::int64_t> XPCHelperTransport::ping() const {
    // ping sends no flag and no deadline, and expects the daemon's version number back rather than
    // a HelperReply.
    auto answer = call<std::int64_t>(HelperWire::encode({HelperWire::pingSelector(), false, 0}),
                                     &HelperWire::decodeVersion);
    co_return co_await answer;
}

HelperTransport::Result<HelperReply>
XPCHelperTransport::setSleepDisabled(bool disabled,
                                     std::optional<runtime::WallTime> deadline) const {
    // The flag carries the requested state; the deadline goes as seconds since 1970, or 0 when
    // none is given.
    auto answer = call<HelperReply>(HelperWire::encode({HelperWire::setSleepDisabledSelector(),
                                                        disabled, wireDeadline(deadline)}),
                                    &HelperWire::decodeReply);
    co_return co_await answer;
}

HelperTransport::Result<HelperReply>
XPCHelperTransport::setLowPowerMode(bool on, std::optional<runtime::WallTime> deadline) const {
    auto answer = call<HelperReply>(
        HelperWire::encode({HelperWire::setLowPowerModeSelector(), on, wireDeadline(deadline)}),
        &HelperWire::decodeReply);
    co_return co_await answer;
}

HelperTransport::Result<HelperReply>
XPCHelperTransport::renewLease(runtime::WallTime deadline) const {
    // renewLease always sends its deadline, along with an unused false flag.
    auto answer = call<HelperReply>(HelperWire::encode({HelperWire::renewLeaseSelector(), false,
                                                        runtime::secondsSince1970(deadline)}),
                                    &HelperWire::decodeReply);
    co_return co_await answer;
}

HelperTransport::Result<HelperReply> XPCHelperTransport::revertHeld() const {
    // revertHeld sends neither a flag nor a deadline; the selector alone names the command.
    auto answer = call<HelperReply>(
        HelperWire::encode({HelperWire::revertHeldSelector(), false, 0}), &HelperWire::decodeReply);
    co_return co_await answer;
}

} // namespace wyndlark
