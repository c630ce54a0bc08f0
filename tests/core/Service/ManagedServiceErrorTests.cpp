#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/ManagedServiceFailure.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace scrivla;

namespace {

using C = ManagedServiceErrorCase;

constexpr int caseCount = int(C::requestInProgress) + 1;

ManagedServiceErrorCase mapped(const QString& path, const HTTPResult& result, const std::optional<QUuid>& requestID = {})
{
    try {
        mapFailure(path, result, requestID);
    } catch (const ManagedServiceError& error) {
        return error.code();
    }
    ADD_FAILURE() << "mapFailure returned";
    return C::unavailable;
}

TEST(ManagedServiceError, EveryCaseHasItsOwnSentenceWithTypographicApostrophes)
{
    QSet<QString> seen;
    for (int i = 0; i < caseCount; ++i) {
        const ManagedServiceError error(static_cast<C>(i));
        const QString message = error.message();
        EXPECT_TRUE(message.endsWith(u'.')) << i;
        EXPECT_FALSE(message.contains(u'\'')) << i;
        EXPECT_FALSE(seen.contains(message)) << i;
        seen.insert(message);
    }
    EXPECT_EQ(ManagedServiceError(C::limitReached).message(), QStringLiteral("You’ve reached your reply limit. Please try again later."));
    EXPECT_EQ(ManagedServiceError(C::connectionLost).message(),
              QStringLiteral("The connection to Scrivla was interrupted. Your instructions and documents are still here; try again."));
    EXPECT_EQ(ManagedServiceError(C::signInRequired), ManagedServiceError(C::signInRequired));
    EXPECT_FALSE(ManagedServiceError(C::signInRequired) == ManagedServiceError(C::invalidCallback));
}

TEST(ManagedServiceError, OnlyTheTenTransientCasesOfferARetry)
{
    const QSet<C> transient = {C::unavailable, C::invalidResponse, C::timeout, C::offline, C::connectionLost,
                               C::providerBusy, C::generationFailed, C::incompleteReply, C::replyValidationFailed,
                               C::generationInterrupted};
    for (int i = 0; i < caseCount; ++i)
        EXPECT_EQ(ManagedServiceError(static_cast<C>(i)).canRetryDraft(), transient.contains(static_cast<C>(i))) << i;
}

TEST(MapFailure, ARecognizedCodeWinsOverTheStatus)
{
    const QByteArray longCode(64, 'z');
    const struct {
        QString path;
        qint64 status;
        QByteArray body;
        C expected;
    } cases[] = {
        {"v1/drafts", 401, "", C::signInRequired},
        {"v1/drafts", 403, "", C::unavailable},
        {"v1/drafts", 500, "", C::unavailable},
        {"v1/research", 404, R"({"error":{"code":"not_found"}})", C::researchUnavailable},
        {"v1/translate", 404, R"({"error":{"code":"not_found"}})", C::translationUnavailable},
        {"v1/drafts", 404, R"({"error":{"code":"not_found"}})", C::unavailable},
        {"v1/drafts", 401, R"({"error":{"code":"not_found"}})", C::signInRequired},
        {"v1/research/", 404, R"({"error":{"code":"not_found"}})", C::unavailable},
        {"v1/drafts", 401, R"({"error":{"code":"provider_busy"}})", C::providerBusy},
        {"v1/drafts", 500, R"({"error":{"code":"sign_in_required"}})", C::signInRequired},
        {"v1/drafts", 429, R"({"error":{"code":"provider_busy","message":"x"},"id":1})", C::providerBusy},
        {"v1/drafts", 429, R"({"error":{"code":"rate_limited"}})", C::limitReached},
        {"v1/translate", 422, R"({"error":{"code":"invalid_translation"}})", C::invalidInput},
        {"v1/drafts", 502, R"({"error":{"code":"generation_failed"}})", C::generationFailed},
        // Bodies that do not decode count as no code.
        {"v1/drafts", 500, R"({"error":"provider_busy"})", C::unavailable},
        {"v1/drafts", 401, R"({"code":"provider_busy"})", C::signInRequired},
        {"v1/drafts", 500, R"({"error":{"code":5}})", C::unavailable},
        {"v1/drafts", 500, R"({"error":{"code":null}})", C::unavailable},
        {"v1/drafts", 502, "data: not json", C::unavailable},
        {"v1/drafts", 500, R"([{"error":{"code":"provider_busy"}}])", C::unavailable},
        // The match is exact.
        {"v1/drafts", 500, R"({"error":{"code":"Provider_busy"}})", C::unavailable},
        {"v1/drafts", 500, R"({"error":{"code":"provider_busy "}})", C::unavailable},
        {"v1/drafts", 500, R"({"error":{"code":"unrecognized_error"}})", C::unavailable},
        {"v1/drafts", 401, R"({"error":{"code":")" + longCode + R"("}})", C::signInRequired},
        // Any other status, 1xx and 3xx included, falls back to unavailable.
        {"v1/drafts", 199, "", C::unavailable},
        {"v1/drafts", 300, "", C::unavailable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapped(c.path, {c.body, c.status}), c.expected) << c.path.toStdString() << ' ' << c.status << ' ' << c.body.toStdString();
}

TEST(MapFailure, LogsOneLineWithOnlyAWellFormedCode)
{
    const QUuid requestID = QUuid::fromString(QStringLiteral("{0f8e6a2c-1b3d-4e5f-8a9b-0c1d2e3f4a5b}"));
    const QByteArray longest(64, 'q');
    const struct {
        QByteArray body;
        qint64 status;
        std::optional<QUuid> requestID;
        QString line;
    } cases[] = {
        {"", 401, std::nullopt, "Request failed: path=v1/drafts status=401 code=unrecognized_error request=none"},
        {R"({"error":{"code":"provider_busy"}})", 503, requestID,
         "Request failed: path=v1/drafts status=503 code=provider_busy request=0F8E6A2C-1B3D-4E5F-8A9B-0C1D2E3F4A5B"},
        {R"({"error":{"code":")" + longest + R"("}})", 500, std::nullopt,
         "Request failed: path=v1/drafts status=500 code=" + QString::fromLatin1(longest) + " request=none"},
        {R"({"error":{"code":")" + longest + R"(q"}})", 500, std::nullopt,
         "Request failed: path=v1/drafts status=500 code=unrecognized_error request=none"},
        {R"({"error":{"code":"token eyJhbGciOi"}})", 500, std::nullopt,
         "Request failed: path=v1/drafts status=500 code=unrecognized_error request=none"},
        {R"({"error":{"code":"Provider_busy"}})", 500, std::nullopt,
         "Request failed: path=v1/drafts status=500 code=unrecognized_error request=none"},
    };
    for (const auto& c : cases) {
        test::LogCapture log("scrivla.AIService");
        mapped(QStringLiteral("v1/drafts"), {c.body, c.status}, c.requestID);
        ASSERT_EQ(log.entries().size(), 1);
        EXPECT_EQ(log.entries().first(), (test::LogCapture::Entry{QtCriticalMsg, c.line}));
    }
}

} // namespace
