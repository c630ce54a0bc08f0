#pragma once
// The other end of the single-instance channel in tests: a second launch of
// the program forwards its message with a blocking call, so the tests make
// that call on another thread while this thread's event loop serves the
// listener.

#include <QByteArray>
#include <QString>

namespace scrivla::test {

// `LinuxSingleInstanceChannel::forward` from another thread; its result.
bool forwardFromAnotherThread(const QString& folder, const QString& message);

// Connects to the socket of `folder`, writes `bytes` as they are and answers
// what the listener wrote back before it closed the connection.
QByteArray exchangeRawBytes(const QString& folder, const QByteArray& bytes);

} // namespace scrivla::test
