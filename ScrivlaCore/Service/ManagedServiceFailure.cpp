/*
 * Reduces a failed service reply to one log entry and one thrown ManagedServiceError. mapFailure()
 * drives the steps: codeIn() extracts the code, loggableServiceCode() filters it for the log, and
 * serviceErrorCase() looks up the unfiltered code in a constant table. The HTTP status decides
 * only when that lookup finds nothing.
 */
#include "ManagedServiceFailure.h"

#include "ScrivlaCore/Support/Json.h"

#include <array>

namespace scrivla {

namespace {

using C = ManagedServiceErrorCase;

struct CodeRow {
    const char* code;
    // Null lets the row hold on every path.
    const char* onlyOnPath; // the row holds on this endpoint path only
    ManagedServiceErrorCase errorCase;
};

// Scanned from the top, and the first row that fits wins. "not_found" is listed twice, each time
// bound to a path, so on "v1/drafts" it matches neither row and the status decides. The size has
// to equal the number of rows: a larger one would leave entries with a null code at the end.
constexpr std::array<CodeRow, 39> codeTable{{
    {"provider_busy", nullptr, C::providerBusy},
    {"provider_configuration", nullptr, C::providerConfiguration},
    {"generation_failed", nullptr, C::generationFailed},
    {"incomplete_response", nullptr, C::incompleteReply},
    {"invalid_provider_response", nullptr, C::invalidResponse},
    {"reply_validation_failed", nullptr, C::replyValidationFailed},
    {"generation_cancelled", nullptr, C::generationInterrupted},
    {"generation_timeout", nullptr, C::generationInterrupted},
    {"duplicate_request", nullptr, C::requestInProgress},
    {"research_no_sources", nullptr, C::researchNoSources},
    {"research_unavailable", nullptr, C::researchUnavailable},
    {"research_incomplete", nullptr, C::researchIncomplete},
    {"research_invalid_sources", nullptr, C::researchInvalidSources},
    {"research_configuration", nullptr, C::researchConfiguration},
    {"research_timeout", nullptr, C::researchTimeout},
    {"not_found", "v1/research", C::researchUnavailable},
    {"invalid_research", nullptr, C::invalidInput},
    {"translation_unavailable", nullptr, C::translationUnavailable},
    {"translation_incomplete", nullptr, C::translationUnavailable},
    {"translation_multiple_replies", nullptr, C::translationMultipleReplies},
    {"not_found", "v1/translate", C::translationUnavailable},
    {"invalid_translation", nullptr, C::invalidInput},
    {"clarification_required", nullptr, C::clarificationRequired},
    {"predraft_daily_limit", nullptr, C::preDraftDailyLimit},
    {"predraft_queue_busy", nullptr, C::preDraftQueueBusy},
    {"predraft_queue_stale", nullptr, C::preDraftQueueStale},
    {"email_verification_required", nullptr, C::emailVerificationRequired},
    {"sign_in_required", nullptr, C::signInRequired},
    {"auth_unavailable", nullptr, C::authenticationUnavailable},
    {"user_daily_limit", nullptr, C::limitReached},
    {"rate_limited", nullptr, C::limitReached},
    {"global_daily_limit", nullptr, C::sharedDailyLimit},
    {"budget_exhausted", nullptr, C::budgetExhausted},
    {"service_paused", nullptr, C::budgetExhausted},
    {"service_not_configured", nullptr, C::notConfigured},
    {"invalid_draft", nullptr, C::invalidInput},
    {"payload_too_large", nullptr, C::invalidInput},
    {"generation_refused", nullptr, C::refused},
    {"access_denied", nullptr, C::accessDenied},
}};

// Accepts 1 to 64 characters from a to z and underscore. "provider_busy" passes; "Provider_Busy"
// and "error_42" do not.
bool isLoggableCode(const QString& code)
{
    if (code.isEmpty() || code.size() > 64)
        return false;
    for (const QChar c : code)
        if (!((c >= u'a' && c <= u'z') || c == u'_'))
            return false;
    return true;
}

} // namespace

ManagedServiceFailure::Detail ManagedServiceFailure::Detail::fromJson(const json::Json& value)
{
    return Detail{json::ObjectReader(value).required<QString>("code")};
}

// Decoding is nested: the "error" member is read through Detail::fromJson().
ManagedServiceFailure ManagedServiceFailure::fromJson(const json::Json& value)
{
    return ManagedServiceFailure{json::ObjectReader(value).required<Detail>("error")};
}

std::optional<QString> ManagedServiceFailure::codeIn(const QByteArray& body)
{
    // A failed reply need not hold JSON at all; a proxy may answer with an HTML page. Catching the
    // decode error here lets mapFailure() go on to the status.
    try {
        return json::decodeFromBytes<ManagedServiceFailure>(body).error.code;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

std::optional<ManagedServiceErrorCase> serviceErrorCase(const QString& code, const QString& path)
{
    for (const CodeRow& row : codeTable) {
        if (code != QLatin1StringView(row.code))
            continue;
        // Moves on instead of giving up, because a later row may hold the same code for this path:
        // "not_found" on "v1/translate" passes over the "v1/research" row first.
        if (row.onlyOnPath && path != QLatin1StringView(row.onlyOnPath))
            continue;
        return row.errorCase;
    }
    return std::nullopt;
}

QString loggableServiceCode(const std::optional<QString>& code)
{
    if (code && isLoggableCode(*code))
        return *code;
    // An absent code and one unfit for the log look the same in the entry.
    return QStringLiteral("unrecognized_error");
}

QString loggableRequestID(const std::optional<QUuid>& requestID)
{
    return requestID ? json::uuidText(*requestID) : QStringLiteral("none");
}

void mapFailure(const QString& path, const HTTPResult& result, const std::optional<QUuid>& requestID)
{
    const std::optional<QString> code = ManagedServiceFailure::codeIn(result.data);
    // Written before the lookup, since every way out below is a throw.
    aiServiceLog().error(QStringLiteral("Request failed: path=%1 status=%2 code=%3 request=%4")
                             .arg(Log::pub(path), Log::pub(result.statusCode), Log::pub(loggableServiceCode(code)),
                                  Log::pub(loggableRequestID(requestID))));
    if (code)
        if (const auto known = serviceErrorCase(*code, path))
            throw ManagedServiceError(*known);
    // The status counts only at this point: a 401 carrying "provider_busy" has already become
    // providerBusy, while a 401 with an unknown code asks for sign-in and a 500 gives unavailable.
    throw ManagedServiceError(result.statusCode == 401 ? C::signInRequired : C::unavailable);
}

const Log& aiServiceLog()
{
    // Created on the first call, so it does not depend on the order in which globals of different
    // source files are initialized.
    static const Log log("AIService");
    return log;
}

} // namespace scrivla
