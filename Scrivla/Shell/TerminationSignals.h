#pragma once
// SIGTERM (logout, `kill`), SIGINT (Ctrl+C) and SIGHUP (the terminal closing)
// end the program through its normal termination path instead of killing it
// mid-write: the handler only writes a byte to a pipe, and the event loop
// reads it and emits `received()` on the main thread. One instance at a time;
// destroying it restores the default actions.

#include <QObject>

class QSocketNotifier;

namespace scrivla {

class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    // One of the signals arrived (once per delivery).
    void received(int signal);

private:
    void drain();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace scrivla
