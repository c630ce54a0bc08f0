#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Library/CaptureSecretFilter.h"
#include "ScrivlaCore/Library/CapturedReplyContext.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
const double nowSeconds = 1'800'000'000;

CapturedReplyContext capture(const QString& text = u"Parcel 00340434161094042557 in transit"_s)
{
    return {QUuid::createUuid(), CaptureKind::shipment, text, u"Safari"_s, nowSeconds - 30, true, {}};
}

std::string validation(const QList<CapturedReplyContext>& captures)
{
    try {
        CapturedReplyContext::validate(captures, now);
        return "ok";
    } catch (const CaptureContextError& error) {
        switch (error.code()) {
        case CaptureContextErrorCase::empty: return "empty";
        case CaptureContextErrorCase::tooLarge: return "tooLarge";
        case CaptureContextErrorCase::tooMany: return "tooMany";
        case CaptureContextErrorCase::sensitive: return "sensitive";
        case CaptureContextErrorCase::expired: return "expired";
        case CaptureContextErrorCase::uncertain: return "uncertain";
        default: return "other";
        }
    }
}

} // namespace

TEST(CapturedReplyContext, ValidateChecksEachRuleInOrder)
{
    using List = QList<CapturedReplyContext>;
    const auto with = [](auto change) {
        CapturedReplyContext c = capture();
        change(c);
        return List{c};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    CapturedReplyContext twin = capture();

    struct Case {
        const char* name;
        List captures;
        std::string expected;
    };
    const Case cases[] = {
        {"no captures", {}, "ok"},
        {"one capture listed five times", List(5, capture()), "tooMany"},
        {"six blank captures", List{capture(u" "_s), capture(u" "_s), capture(u" "_s), capture(u" "_s),
                                    capture(u" "_s), capture(u" "_s)},
         "tooMany"},
        {"a repeated id", List{twin, twin}, "tooMany"},
        {"five of 2,500 units", List{capture(u"a"_s.repeated(2'500)), capture(u"b"_s.repeated(2'500)),
                                     capture(u"c"_s.repeated(2'500)), capture(u"d"_s.repeated(2'500)),
                                     capture(u"e"_s.repeated(2'500))},
         "tooLarge"},
        {"three of 4,000 units", List{capture(u"a"_s.repeated(4'000)), capture(u"b"_s.repeated(4'000)),
                                      capture(u"c"_s.repeated(4'000))},
         "ok"},
        {"blank and unverified", with([](auto& c) { c.text = u" \n\t"_s; c.verified = false; }), "empty"},
        {"4,001 units", List{capture(u"a"_s.repeated(4'001))}, "tooLarge"},
        {"source of 80 units", with([](auto& c) { c.sourceApp = u"s"_s.repeated(80); }), "ok"},
        {"source of 81 units", with([](auto& c) { c.sourceApp = u"s"_s.repeated(81); }), "tooLarge"},
        {"captured at 0", with([](auto& c) { c.capturedAt = 0; }), "tooLarge"},
        {"captured at -1", with([](auto& c) { c.capturedAt = -1; }), "tooLarge"},
        {"captured at NaN", with([=](auto& c) { c.capturedAt = nan; }), "tooLarge"},
        {"captured at infinity", with([=](auto& c) { c.capturedAt = infinity; }), "tooLarge"},
        {"60 s ahead", with([](auto& c) { c.capturedAt = nowSeconds + 60; }), "ok"},
        {"61 s ahead", with([](auto& c) { c.capturedAt = nowSeconds + 61; }), "tooLarge"},
        {"a day old", with([](auto& c) { c.capturedAt = nowSeconds - 86'400; }), "ok"},
        {"a day and a second old, unverified",
         with([](auto& c) {
             c.capturedAt = nowSeconds - 86'401;
             c.verified = false;
         }),
         "expired"},
        {"unverified", with([](auto& c) { c.verified = false; }), "uncertain"},
        {"a key in the source name",
         with([](auto& c) { c.sourceApp = u"ghp_0123456789abcdefABCDEF0123"_s; }), "sensitive"},
        {"a card in the text", List{capture(u"Paid with 4111 1111 1111 1111"_s)}, "sensitive"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validation(c.captures), c.expected) << c.name;
}

TEST(CapturedReplyContext, JsonNeedsEverySevenKeys)
{
    CapturedReplyContext context = capture();
    context.fields = {{u"Tracking"_s, u"Parcel 00340434161094042557"_s, false}};
    const json::Json written = json::encode(context);
    EXPECT_EQ(json::decode<CapturedReplyContext>(written), context);

    for (const char* key : {"id", "kind", "text", "sourceApp", "capturedAt", "verified", "fields"}) {
        json::Json missing = written;
        missing.erase(key);
        EXPECT_THROW(json::decode<CapturedReplyContext>(missing), json::JsonError) << key;
    }
    json::Json badKind = written;
    badKind["kind"] = "Shipment";
    EXPECT_THROW(json::decode<CapturedReplyContext>(badKind), json::JsonError);
    json::Json fieldWithoutReview = written;
    fieldWithoutReview["fields"][0].erase("needsReview");
    EXPECT_THROW(json::decode<CapturedReplyContext>(fieldWithoutReview), json::JsonError);
}

TEST(CaptureSecretFilter, ReplacesEachKindOfSecretAndCountsIt)
{
    struct Case {
        QString text;
        QString expected;
        int count;
    };
    const Case cases[] = {
        {u"Order 12345 shipped"_s, u"Order 12345 shipped"_s, 0},
        {u"Card 4111 1111 1111 1111 ok"_s, u"Card [REDACTED CARD] ok"_s, 1},
        {u"Card 4111 1111 1111 1112 ok"_s, u"Card 4111 1111 1111 1112 ok"_s, 0}, // fails the check digit
        {u"0000 0000 0000 0000"_s, u"0000 0000 0000 0000"_s, 0},                 // one repeated digit
        {u"411111111111"_s, u"411111111111"_s, 0},                               // 12 digits
        {u"00340434161094042557"_s, u"00340434161094042557"_s, 0},               // 20 digits
        {u"password: hunter2 and more"_s, u"[REDACTED] and more"_s, 1},
        {u"API-Key = abc123"_s, u"[REDACTED]"_s, 1},
        {u"Authorization: bearer abcdefghijklmnop"_s, u"Authorization: [REDACTED]"_s, 1},
        {u"key sk_live_0123456789abcdefXYZ end"_s, u"key [REDACTED] end"_s, 1},
        {u"id AKIAABCDEFGHIJKLMNOP."_s, u"id [REDACTED]."_s, 1},
        {u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3.c2lnbmF0dXJlXw"_s, u"[REDACTED]"_s, 1},
        {u"Key:\n-----BEGIN RSA PRIVATE KEY-----\nMIIabc\nmore"_s, u"Key:\n[REDACTED]"_s, 1},
        {u"-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\ntail"_s, u"[REDACTED]\ntail"_s, 1},
        {u"ghp_0123456789abcdefABCDEF0123, ASIA0123456789ABCDEF and 4111-1111-1111-1111"_s,
         u"[REDACTED], [REDACTED] and [REDACTED CARD]"_s, 3},
    };
    for (const Case& c : cases) {
        const auto redaction = CaptureSecretFilter::redact(c.text);
        EXPECT_EQ(redaction.text, c.expected) << c.text.toStdString();
        EXPECT_EQ(redaction.count, c.count) << c.text.toStdString();
    }
}
