#pragma once
// One finished HTTP request as the service client hands it to the transport.

#include "ScrivlaCore/Support/Clock.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

namespace scrivla {

struct HTTPRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    // Header fields in the order they were set; names compare case-insensitively.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Longest wait for the next bytes of the exchange; the transport's own
    // idle time-out when absent.
    std::optional<Duration> timeout;

    // Sets a field, replacing an earlier value of the same field.
    void setHeader(const QByteArray& name, const QByteArray& value);
    std::optional<QByteArray> header(const QByteArray& name) const;

    bool operator==(const HTTPRequest&) const = default;
};

} // namespace scrivla
