#pragma once
// The outcome of one exchange with the hosted service: the body (or the data
// of a stream's terminating event) and the HTTP status (502 for a stream that
// ended with an "error" event).

#include <QByteArray>
#include <QtGlobal>

namespace scrivla {

struct HTTPResult {
    QByteArray data;
    qint64 statusCode = 0;

    bool operator==(const HTTPResult&) const = default;
};

} // namespace scrivla
