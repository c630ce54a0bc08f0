/*
 * Sorts failures of a network exchange and gives them words. `urlErrorCode` reduces Qt's many
 * errors to a smaller set of codes, and `userMessage` turns a code into the sentence to show.
 * `connectionFailure` takes the exception of a failed request and separates cancellation, which it
 * throws, from a network failure, which it returns.
 */
#include "URLError.h"

#include "ScrivlaCore/Support/Error.h"

namespace scrivla {

QString userMessage(URLErrorCode code)
{
    switch (code) {
    case URLErrorCode::unknown:
        return QStringLiteral("An unknown network error occurred.");
    case URLErrorCode::cancelled:
        return QStringLiteral("The request was cancelled.");
    case URLErrorCode::timedOut:
        return QStringLiteral("The request timed out.");
    case URLErrorCode::unsupportedURL:
        return QStringLiteral("The address is not supported.");
    case URLErrorCode::cannotFindHost:
        return QStringLiteral("A server with the specified host name could not be found.");
    case URLErrorCode::cannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case URLErrorCode::networkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case URLErrorCode::dnsLookupFailed:
        return QStringLiteral("The host name could not be looked up.");
    case URLErrorCode::notConnectedToInternet:
        return QStringLiteral("The internet connection appears to be offline.");
    case URLErrorCode::badServerResponse:
        return QStringLiteral("The server sent a reply that could not be read.");
    case URLErrorCode::userAuthenticationRequired:
        return QStringLiteral("The sign-in in your browser didn’t complete. Try again.");
    case URLErrorCode::internationalRoamingOff:
        return QStringLiteral("International roaming is off.");
    case URLErrorCode::dataNotAllowed:
        return QStringLiteral("A data connection is not allowed.");
    case URLErrorCode::secureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    }
    // The switch names every enumerator, so only a number cast to the type gets here. The call
    // ends at once, because `unknown` has its own case.
    return userMessage(URLErrorCode::unknown);
}

// Proxy failures share the code of the matching server failure, so the message does not tell the
// two apart.
URLErrorCode urlErrorCode(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::OperationCanceledError:
        return URLErrorCode::cancelled;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return URLErrorCode::timedOut;
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
        return URLErrorCode::cannotConnectToHost;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
    case E::TemporaryNetworkFailureError:
        return URLErrorCode::networkConnectionLost;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return URLErrorCode::cannotFindHost;
    case E::NetworkSessionFailedError:
        return URLErrorCode::notConnectedToInternet;
    case E::SslHandshakeFailedError:
        return URLErrorCode::secureConnectionFailed;
    case E::ProtocolUnknownError:
        return URLErrorCode::unsupportedURL;
    case E::ProtocolFailure:
        return URLErrorCode::badServerResponse;
    // Qt's errors for HTTP statuses, such as `ContentNotFoundError`, would end here as `unknown`,
    // as would `NoError`; callers have to handle those before they ask for a code.
    default:
        return URLErrorCode::unknown;
    }
}

// `failure` must hold an exception, since rethrowing a null pointer is undefined. Types without a
// handler below simply pass through to the caller.
URLError connectionFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const URLError& error) {
        // A load that was cancelled leaves in the same form as a cancelled task, so a returned
        // error never has the code `cancelled`.
        if (error.code() == URLErrorCode::cancelled)
            throw CancellationError();
        return error;
    }
}

} // namespace scrivla
