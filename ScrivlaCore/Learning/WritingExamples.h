#pragma once
// What learning keeps besides counts: the conversation style of a text, the
// redacted excerpt of one sent mail, and the fingerprint of a reply this
// program generated, so that its own replies coming back through the Sent
// folder are not learned from.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace scrivla {

enum class WritingContext { conversational, formal, neutral };
QString rawValue(WritingContext context);
std::optional<WritingContext> fromRawValue(std::type_identity<WritingContext>, const QString& raw);
constexpr std::array<WritingContext, 3> allCases(std::type_identity<WritingContext>)
{
    return {WritingContext::conversational, WritingContext::formal, WritingContext::neutral};
}

struct HistoricalWritingExample {
    static constexpr qsizetype maximumTextLength = 800; // UTF-16 units

    // The observation's content digest: 64 characters.
    QString digest;
    QDateTime date;
    // At most 3 characters; "und" when not determined.
    QString language;
    // The recipient's pseudonymous key: 64 characters.
    std::optional<QString> recipientKey;
    WritingContext context = WritingContext::neutral;
    qint64 words = 0;
    // The redacted excerpt, 1 to 800 UTF-16 units.
    QString text;

    bool valid() const;
    bool operator==(const HistoricalWritingExample&) const = default;

    json::Json toJson() const;
    static HistoricalWritingExample fromJson(const json::Json& value);
};

// A content digest and a 64-bit SimHash over overlapping word triples of the
// authored, lower-cased text.
struct GeneratedWritingFingerprint {
    // 64 lower-case hexadecimal digits.
    QString digest;
    std::uint64_t sketch = 0;

    static GeneratedWritingFingerprint of(const QString& text);

    // An equal digest, or sketches that differ in at most 5 bits.
    bool matches(const GeneratedWritingFingerprint& other) const;
    bool matches(const QString& text) const { return matches(of(text)); }

    bool operator==(const GeneratedWritingFingerprint&) const = default;

    json::Json toJson() const;
    static GeneratedWritingFingerprint fromJson(const json::Json& value);
};

} // namespace scrivla
