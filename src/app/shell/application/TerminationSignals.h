#pragma once

#include "runtime/posix/UniqueFd.h"

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace wyndlark {

// SIGTERM and SIGINT as termination requests on the main thread: the handlers only write the
// signal's number to a pipe, whose read end the event loop watches, so that nothing but that
// write runs inside a handler. One instance per process. Main thread.
class TerminationSignals final : public QObject {
public:
    // Installs the handlers; `request` runs once per signal delivered.
    explicit TerminationSignals(std::function<void()> request, QObject* parent = nullptr);
    // Puts the default actions back.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readable();

    std::function<void()> m_request;
    UniqueFd m_read;
    UniqueFd m_write;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace wyndlark
