/*
 * Turns SIGTERM and SIGINT into calls of the request callback on the main thread through a pipe.
 * Each handler writes one byte to the non-blocking write end published in `g_signalPipe`. A
 * `QSocketNotifier` on the read end runs `readable`, which drains the pipe and calls the request
 * once per byte. The destructor restores the default actions when the constructor had installed
 * handlers.
 */
#include "app/shell/application/TerminationSignals.h"

#include "runtime/Log.h"
#include "runtime/posix/ErrnoText.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace wyndlark {

namespace {

// The write end the handlers use; -1 while no instance is installed.
volatile sig_atomic_t g_signalPipe = -1;

void onSignal(int number) {
    // `write` may change `errno` under the code the signal interrupted, so it is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request that has not been read yet.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe, &byte, 1);
    errno = saved;
}

void setHandler(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // `SA_RESTART` resumes interrupted system calls instead of failing them with `EINTR`.
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> request, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request)) {
    int ends[2] = {-1, -1};
    // Non-blocking: a handler never stalls on a full pipe, and `readable` stops once `read` finds
    // it empty. Without a pipe, no handlers are installed.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log::error(QStringLiteral("termination signals: no pipe: ") +
                   runtime::posix::errnoText(errno) +
                   QStringLiteral("; SIGTERM and SIGINT end the process at once"));
        return;
    }
    m_read.reset(ends[0]);
    m_write.reset(ends[1]);
    g_signalPipe = m_write.get();
    m_notifier = std::make_unique<QSocketNotifier>(m_read.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readable(); });
    setHandler(SIGTERM, &onSignal);
    setHandler(SIGINT, &onSignal);
}

TerminationSignals::~TerminationSignals() {
    // Handlers were set only when the pipe exists; the descriptors close with the members
    // afterwards.
    if (m_write.isValid()) {
        setHandler(SIGTERM, SIG_DFL);
        setHandler(SIGINT, SIG_DFL);
        g_signalPipe = -1;
    }
}

void TerminationSignals::readable() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t count = ::read(m_read.get(), bytes, sizeof bytes);
        if (count <= 0) {
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            // Two signals arriving before the notifier fires leave two bytes, so the request runs
            // twice.
            if (m_request) {
                m_request();
            }
        }
    }
}

} // namespace wyndlark
