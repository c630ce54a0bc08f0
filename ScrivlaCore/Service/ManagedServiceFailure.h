#pragma once
// Turning a failure reply of the hosted service into one `ManagedServiceError`.
//
// The service sends {"error":{"code":"provider_busy"}} with a failed reply (or
// as the data of a stream's "error" event). A recognized code decides the case;
// without one the HTTP status does (401: sign in, anything else: unavailable).

#include "ScrivlaCore/Service/HTTPResult.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Support/JsonFwd.h"
#include "ScrivlaCore/Support/Log.h"

#include <QUuid>

#include <optional>

namespace scrivla {

// The error body of a failed reply.
struct ManagedServiceFailure {
    struct Detail {
        QString code;

        bool operator==(const Detail&) const = default;
        static Detail fromJson(const json::Json& value);
    };
    Detail error;

    bool operator==(const ManagedServiceFailure&) const = default;
    static ManagedServiceFailure fromJson(const json::Json& value);
    // The code of `body`, or nothing when it does not decode.
    static std::optional<QString> codeIn(const QByteArray& body);
};

// The case a service code names on `path`, if the code is one the client knows.
std::optional<ManagedServiceErrorCase> serviceErrorCase(const QString& code, const QString& path);

// The code as it may appear in the log: a short lower-case identifier, else
// "unrecognized_error" (so nothing the service chose freely reaches the log).
QString loggableServiceCode(const std::optional<QString>& code);

// The request id as it appears in the log: its upper-case text, or "none".
QString loggableRequestID(const std::optional<QUuid>& requestID);

// Maps a reply whose status is not 2xx: writes one "Request failed" entry and
// throws the chosen `ManagedServiceError`.
[[noreturn]] void mapFailure(const QString& path, const HTTPResult& result, const std::optional<QUuid>& requestID);

// The log of the service client.
const Log& aiServiceLog();

} // namespace scrivla
