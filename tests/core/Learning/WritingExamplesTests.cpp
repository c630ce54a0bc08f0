/*
 * Checks the two records kept about writing: an excerpt of a past mail, and a fingerprint of text
 * the program generated. For the excerpt the tests fix the limits of each field and the exact
 * JSON. A fingerprint joins a digest, which finds equal text, with a 64-bit sketch, which finds
 * similar text; two match when the digests are equal or the sketches differ in few bits. The tests
 * work from known hashes up to whole replies.
 */
#include "ScrivlaCore/Learning/WritingExamples.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// A valid example without a recipient key. The tests change one thing at a time, so a failure
// points to that field.
HistoricalWritingExample example()
{
    return {QString(64, u'a'), QDateTime::fromSecsSinceEpoch(1'800'000'000), u"en"_s, std::nullopt,
            WritingContext::neutral, 12, u"Sounds good."_s};
}

} // namespace

TEST(HistoricalWritingExample, Validity)
{
    // Length is counted in UTF-16 units and not in characters: an emoji takes two, so 400 of them
    // just fit into 800. Digest and recipient key need exactly 64 characters. A language with a
    // region is refused, while "und" and an empty one pass.
    const struct {
        const char* name;
        void (*change)(HistoricalWritingExample&);
        bool valid;
    } cases[] = {
        {"as made", [](HistoricalWritingExample&) {}, true},
        {"800 units", [](HistoricalWritingExample& e) { e.text = QString(800, u'x'); }, true},
        {"801 units", [](HistoricalWritingExample& e) { e.text = QString(801, u'x'); }, false},
        {"400 emoji: 800 units", [](HistoricalWritingExample& e) { e.text = u"😀"_s.repeated(400); }, true},
        {"empty text", [](HistoricalWritingExample& e) { e.text.clear(); }, false},
        {"de-DE", [](HistoricalWritingExample& e) { e.language = u"de-DE"_s; }, false},
        {"und", [](HistoricalWritingExample& e) { e.language = u"und"_s; }, true},
        {"empty language", [](HistoricalWritingExample& e) { e.language.clear(); }, true},
        {"0 words", [](HistoricalWritingExample& e) { e.words = 0; }, false},
        {"63-character key", [](HistoricalWritingExample& e) { e.recipientKey = QString(63, u'b'); }, false},
        {"64-character key", [](HistoricalWritingExample& e) { e.recipientKey = QString(64, u'b'); }, true},
        {"63-character digest", [](HistoricalWritingExample& e) { e.digest = QString(63, u'a'); }, false},
    };
    for (const auto& entry : cases) {
        HistoricalWritingExample changed = example();
        entry.change(changed);
        EXPECT_EQ(changed.valid(), entry.valid) << entry.name;
    }
}

TEST(HistoricalWritingExample, CodedForm)
{
    HistoricalWritingExample stored = example();
    // The absent recipient key is left out instead of being written as null. The date is coded as
    // seconds counted from 2001 and not from 1970, so 1,800,000,000 - 978,307,200 = 821,692,800.
    EXPECT_EQ(json::serialize(stored.toJson()),
              QByteArray(R"({"digest":")") + QByteArray(64, 'a')
                  + R"(","date":821692800.0,"language":"en","context":"neutral","words":12,"text":"Sounds good."})");
    stored.recipientKey = QString(64, u'b');
    stored.context = WritingContext::formal;
    EXPECT_EQ(HistoricalWritingExample::fromJson(stored.toJson()), stored);
    json::Json unknown = stored.toJson();
    // An unknown context is an error and does not fall back to neutral.
    unknown["context"] = "casual";
    EXPECT_THROW(HistoricalWritingExample::fromJson(unknown), json::JsonError);
    EXPECT_EQ(fromRawValue<WritingContext>(u"formal"_s), WritingContext::formal);
    // Raw values are matched with regard to case.
    EXPECT_EQ(fromRawValue<WritingContext>(u"Formal"_s), std::nullopt);
}

TEST(GeneratedWritingFingerprint, DigestAndSketch)
{
    const GeneratedWritingFingerprint empty = GeneratedWritingFingerprint::of(u""_s);
    // No text still has a digest, the hash of zero bytes, while the sketch is 0 because there are
    // no tokens to build it from.
    EXPECT_EQ(empty.digest, crypto::sha256Hex(QByteArray()));
    EXPECT_EQ(empty.sketch, 0u);

    const QByteArray hash = crypto::sha256(QByteArrayLiteral("hello"));
    // Reads the first eight hash bytes with the highest first. With a single token the sketch is
    // simply this number.
    std::uint64_t expected = 0;
    for (int i = 0; i < 8; ++i)
        expected = (expected << 8) | std::uint8_t(hash[i]);
    // The token is "hello", without case and punctuation, but the digest covers the lowercased
    // text with its exclamation mark.
    const GeneratedWritingFingerprint one = GeneratedWritingFingerprint::of(u"Hello!"_s);
    EXPECT_EQ(one.sketch, expected);
    EXPECT_EQ(one.digest, crypto::sha256Hex(u"hello!"_s));

    // Texts without tokens: other digests, equal sketches, so they match.
    EXPECT_TRUE(GeneratedWritingFingerprint::of(u"!!"_s).matches(u"??"_s));
    EXPECT_NE(GeneratedWritingFingerprint::of(u"!!"_s).digest, GeneratedWritingFingerprint::of(u"??"_s).digest);

    const QString reply = u"Hi Bob,\n\nThe numbers are attached, let me know if anything is missing.\n\nBest,\nAnn"_s;
    const GeneratedWritingFingerprint generated = GeneratedWritingFingerprint::of(reply);
    // Neither capitals nor a signature added below may hide a generated reply.
    EXPECT_TRUE(generated.matches(reply.toUpper()));
    EXPECT_TRUE(generated.matches(reply + u"\nAnn Example\nSales, Example Ltd."_s));
    // Full equality, not just a match: the quoted line is dropped before either value is computed.
    EXPECT_EQ(generated, GeneratedWritingFingerprint::of(reply + u"\n> quoted"_s));
    EXPECT_FALSE(generated.matches(u"Completely different words about the weather in Prague today."_s));
}

TEST(GeneratedWritingFingerprint, MatchingAndCodedForm)
{
    // The digests differ in the first two checks, so the sketches decide: 5 differing bits still
    // match and 6 do not. In the third the digests are equal, and that suffices even with all 64
    // bits different.
    const GeneratedWritingFingerprint stored{QString(64, u'a'), 0};
    EXPECT_TRUE(stored.matches(GeneratedWritingFingerprint{QString(64, u'b'), 0b11111}));
    EXPECT_FALSE(stored.matches(GeneratedWritingFingerprint{QString(64, u'b'), 0b111111}));
    EXPECT_TRUE(stored.matches(GeneratedWritingFingerprint{QString(64, u'a'), ~std::uint64_t(0)}));

    // The largest unsigned 64-bit value. It fits neither a signed integer nor, exactly, a double,
    // so a detour through either would change the sketch.
    const GeneratedWritingFingerprint largest{QString(64, u'c'), 18446744073709551615u};
    const QByteArray bytes = json::serialize(largest.toJson());
    EXPECT_TRUE(bytes.contains(R"("sketch":18446744073709551615)"));
    EXPECT_EQ(GeneratedWritingFingerprint::fromJson(json::parse(bytes)), largest);
}
