/*
 * Turns each decoded request line into a call on the shared lease service and answers through the
 * reply callback. Every call but ping is moved into a task started with runtime::spawn. The task
 * captures a raw pointer to the service and copies of the arguments and the reply, but not the
 * endpoint, so the reply can still be sent after the method has returned.
 */
#include "helper/HelperEndpoint.h"

#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "runtime/Spawn.h"

namespace wyndlark::helper {

// A message that does not decode is refused with false and gets no reply; otherwise
// HelperWire::dispatch receives the request, this endpoint and the reply callback.
bool HelperEndpoint::receive(const QByteArray& message, std::function<void(QByteArray)> reply) {
    const auto request = HelperWire::decodeRequest(message);
    if (!request) {
        return false;
    }
    HelperWire::dispatch(*request, *this, std::move(reply));
    return true;
}

void HelperEndpoint::ping(VersionReply reply) {
    reply(HelperConstants::interfaceVersion);
}

void HelperEndpoint::setSleepDisabled(bool enable, runtime::WallTime deadline, StatusReply reply) {
    applyLater(HelperOperation::sleepDisabled(enable), deadline, std::move(reply));
}

void HelperEndpoint::setLowPowerMode(bool enable, runtime::WallTime deadline, StatusReply reply) {
    applyLater(HelperOperation::lowPowerMode(enable), deadline, std::move(reply));
}

void HelperEndpoint::applyLater(HelperOperation operation, runtime::WallTime deadline,
                                StatusReply reply) {
    HelperService* service = &m_service;
    // The service must outlive the task, since only a raw pointer to it is captured; the reply
    // fires once the gate has let the operation through and its pmset run has ended.
    runtime::spawn([service, operation, deadline, reply]() -> QCoro::Task<void> {
        auto applied = service->apply(operation, deadline);
        const HelperReply answer = co_await applied;
        reply(answer.status, answer.message);
    });
}

void HelperEndpoint::renewLease(runtime::WallTime deadline, StatusReply reply) {
    HelperService* service = &m_service;
    runtime::spawn([service, deadline, reply]() -> QCoro::Task<void> {
        // renew is synchronous and does not wait for the gate, so the task only defers the reply;
        // the co_return is what makes this lambda a coroutine.
        const HelperReply answer = service->renew(deadline);
        reply(answer.status, answer.message);
        co_return;
    });
}

void HelperEndpoint::revertHeld(StatusReply reply) {
    HelperService* service = &m_service;
    runtime::spawn([service, reply]() -> QCoro::Task<void> {
        auto reverted = service->revertHeld();
        const HelperReply answer = co_await reverted;
        reply(answer.status, answer.message);
    });
}

} // namespace wyndlark::helper
