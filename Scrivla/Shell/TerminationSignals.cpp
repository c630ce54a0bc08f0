/*
 * Carries signals into the event loop through a pipe: notifyTermination writes the signal's number
 * as one byte, the notifier wakes on the read end and drain() emits it. So SIGTERM, number 15 on
 * Linux, arrives as received(15).
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace scrivla {

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; a plain int is all a handler may touch.
volatile sig_atomic_t writeEnd = -1;

extern "C" void notifyTermination(int signal)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (writeEnd >= 0) {
        // A full pipe already holds a pending wake-up; nothing else to do.
        const ssize_t written = ::write(writeEnd, &byte, 1);
        static_cast<void>(written);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // Non-blocking, so that the handler never waits on a full pipe and drain() stops at an empty
    // one.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("Scrivla: no pipe for termination signals");
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    // Set before the handlers go in, so that even the first signal finds the pipe.
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = notifyTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // The handlers go first and the ends close last, so that a late signal is not written to a
    // closed or reused descriptor.
    for (const int signal : handledSignals)
        ::signal(signal, SIG_DFL);
    writeEnd = -1;
    for (const int end : m_pipe)
        if (end >= 0)
            ::close(end);
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        Q_EMIT received(byte);
}

} // namespace scrivla
