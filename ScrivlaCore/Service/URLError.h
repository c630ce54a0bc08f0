#pragma once
// A failure of the network exchange itself (no usable reply), in the
// vocabulary the service client maps: the platform's URL loading codes.

#include "ScrivlaCore/Support/Error.h"

#include <QNetworkReply>
#include <QString>

#include <exception>

namespace scrivla {

enum class URLErrorCode : int {
    unknown = -1,
    cancelled = -999,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    dnsLookupFailed = -1006,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    userAuthenticationRequired = -1013, // the browser sign-in could not start or ended without an answer
    internationalRoamingOff = -1018,
    dataNotAllowed = -1020,
    secureConnectionFailed = -1200,
};

QString userMessage(URLErrorCode code);

// The code of a failure Qt reports for a reply. Only for network-level
// failures: an HTTP status that Qt also reports as an error is a reply.
URLErrorCode urlErrorCode(QNetworkReply::NetworkError error);

class URLError : public CaseError<URLErrorCode> {
public:
    using CaseError::CaseError;
    // The numeric code, as written to the log.
    int value() const { return static_cast<int>(code()); }
};

// The network failure in `failure` of a request: a cancellation (also a
// cancelled load) is thrown as `CancellationError`, a `URLError` is returned
// for the caller to translate, anything else is rethrown unchanged.
URLError connectionFailure(std::exception_ptr failure);

} // namespace scrivla
