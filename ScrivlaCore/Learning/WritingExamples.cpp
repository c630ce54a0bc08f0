/*
 * Turns the writing context, kept excerpts and reply fingerprints to and from their stored form,
 * and computes the fingerprints themselves. A fingerprint pairs an exact SHA-256 digest with a
 * 64-bit sketch that changes little when the wording changes little, so `matches` still recognises
 * a lightly edited reply. Both parts derive from the same lower-cased authored text, and stored
 * fingerprints stay comparable only while that derivation stays the same.
 */
#include "WritingExamples.h"

#include "AuthoredText.h"

#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <bit>

namespace scrivla {

QString rawValue(WritingContext context)
{
    switch (context) {
    case WritingContext::conversational: return QStringLiteral("conversational");
    case WritingContext::formal: return QStringLiteral("formal");
    case WritingContext::neutral: return QStringLiteral("neutral");
    }
    return {};
}

std::optional<WritingContext> fromRawValue(std::type_identity<WritingContext>, const QString& raw)
{
    return caseWithRawValue<WritingContext>(raw);
}

bool HistoricalWritingExample::valid() const
{
    // The length limit counts UTF-16 units while the digest, key and language count graphemes;
    // `fromJson` does not apply these checks itself.
    return text::graphemeCount(digest) == 64 && !text.isEmpty() && text.size() <= maximumTextLength
        && text::graphemeCount(language) <= 3 && words >= 1
        && (!recipientKey || text::graphemeCount(*recipientKey) == 64);
}

json::Json HistoricalWritingExample::toJson() const
{
    return json::ObjectWriter()
        .set("digest", digest)
        .set("date", date)
        .set("language", language)
        .setOptional("recipientKey", recipientKey)
        .set("context", context)
        .set("words", words)
        .set("text", text)
        .take();
}

HistoricalWritingExample HistoricalWritingExample::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // The braces fill the members by position, so this order must follow their declaration order.
    return {reader.required<QString>("digest"),         reader.required<QDateTime>("date"),
            reader.required<QString>("language"),       reader.optional<QString>("recipientKey"),
            reader.required<WritingContext>("context"), reader.required<qint64>("words"),
            reader.required<QString>("text")};
}

GeneratedWritingFingerprint GeneratedWritingFingerprint::of(const QString& input)
{
    const QString lower = text::lowercased(authoredText(input));
    GeneratedWritingFingerprint fingerprint{crypto::sha256Hex(lower), 0};
    const QStringList tokens = text::alphanumericPieces(lower);
    // Without a token there is nothing to vote, and the sketch stays 0.
    if (tokens.isEmpty())
        return fingerprint;
    std::array<qint64, 64> counters{};
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // The last two shingles are shorter: tokens a b c d give "a b c", "b c d", "c d" and "d".
        const QString shingle = tokens.mid(i, 3).join(QLatin1Char(' '));
        const QByteArray hash = crypto::sha256(shingle.toUtf8());
        std::uint64_t feature = 0;
        // The first hash byte ends up in the top eight bits; another order would make stored
        // sketches incomparable.
        for (int byte = 0; byte < 8; ++byte)
            feature = (feature << 8) | std::uint8_t(hash[byte]);
        // Each shingle votes on each bit, +1 when set and -1 when clear.
        for (int bit = 0; bit < 64; ++bit)
            counters[std::size_t(bit)] += (feature >> bit) & 1 ? 1 : -1;
    }
    // A tie leaves the bit clear: votes +1, -1, +1 set it, +1, -1 do not.
    for (int bit = 0; bit < 64; ++bit)
        if (counters[std::size_t(bit)] > 0)
            fingerprint.sketch |= std::uint64_t(1) << bit;
    return fingerprint;
}

bool GeneratedWritingFingerprint::matches(const GeneratedWritingFingerprint& other) const
{
    // XOR leaves the differing bits: 1011 and 0010 give 1001, two bits, a match.
    return digest == other.digest || std::popcount(sketch ^ other.sketch) <= 5;
}

json::Json GeneratedWritingFingerprint::toJson() const
{
    return json::ObjectWriter().set("digest", digest).set("sketch", sketch).take();
}

GeneratedWritingFingerprint GeneratedWritingFingerprint::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("digest"), reader.required<std::uint64_t>("sketch")};
}

} // namespace scrivla
