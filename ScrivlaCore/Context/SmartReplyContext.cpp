/*
 * Converts issues and evidence records to and from JSON, and provides the engine functions that
 * create evidence and later tell whether it still holds. A record made by evidence() carries a
 * digest of its full source document; evidenceIsCurrent() looks the document up again by id,
 * recomputes that digest and compares. Both sides must therefore hash the same fields in the same
 * form, which is why numbers, flags and lists are written in one fixed way.
 */
#include "SmartReplyContext.h"

#include "SmartContextEngine.h"

#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <charconv>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

using Kind = SmartReplyContext::Issue::Kind;

namespace {

QList<QString> listOf(const TextSet& set)
{
    return QList<QString>(set.begin(), set.end());
}

// Repeated entries in the stored list collapse into one.
TextSet setOf(const QList<QString>& list)
{
    return TextSet(list.begin(), list.end());
}

} // namespace

QString rawValue(Kind kind)
{
    // There is no default branch, so a compiler can warn when a new kind lacks its text. The empty
    // string below is reached only by a value outside the enumeration.
    switch (kind) {
    case Kind::missing: return QStringLiteral("missing");
    case Kind::conflict: return QStringLiteral("conflict");
    case Kind::historical: return QStringLiteral("historical");
    case Kind::ambiguous: return QStringLiteral("ambiguous");
    }
    return {};
}

// The tag parameter carries the wanted type, since overloads cannot be chosen by return type
// alone.
std::optional<Kind> fromRawValue(std::type_identity<Kind>, const QString& raw)
{
    return caseWithRawValue<Kind>(raw);
}

json::Json SmartReplyContext::Issue::toJson() const
{
    return json::ObjectWriter().set("kind", kind).set("detail", detail).set("sourceIDs", sourceIDs).take();
}

SmartReplyContext::Issue SmartReplyContext::Issue::fromJson(const json::Json& value)
{
    // The values fill the struct by position, so the reads must follow the order of its members,
    // whatever the order in the JSON.
    const json::ObjectReader reader(value);
    return {reader.required<Kind>("kind"), reader.required<QString>("detail"),
            reader.required<QList<QUuid>>("sourceIDs")};
}

json::Json SmartReplyContext::Evidence::toJson() const
{
    return json::ObjectWriter()
        .set("id", id)
        .set("kind", kind)
        .set("savedAt", savedAt)
        .setOptional("validUntil", validUntil)
        .set("accountIDs", listOf(accountIDs))
        .set("shared", shared)
        .set("exactIdentifiers", listOf(exactIdentifiers))
        .set("relevance", relevance)
        .set("signals", signals)
        .set("sourceDigest", sourceDigest)
        .set("excerpt", excerpt)
        .take();
}

SmartReplyContext::Evidence SmartReplyContext::Evidence::fromJson(const json::Json& value)
{
    // Mirrors toJson key by key; a key renamed in one must be renamed in the other. Only
    // validUntil may be absent. The two sets travel as lists and are rebuilt here.
    const json::ObjectReader reader(value);
    return {reader.required<QUuid>("id"),
            reader.required<QString>("kind"),
            reader.required<QDateTime>("savedAt"),
            reader.optional<QDateTime>("validUntil"),
            setOf(reader.required<QList<QString>>("accountIDs")),
            reader.required<bool>("shared"),
            setOf(reader.required<QList<QString>>("exactIdentifiers")),
            reader.required<double>("relevance"),
            reader.required<QList<QString>>("signals"),
            reader.required<QString>("sourceDigest"),
            reader.required<QString>("excerpt")};
}

} // namespace scrivla

// The engine's operations on the record: digests, validity and currency.

namespace scrivla {

namespace {

// Seconds since 1970 as the shortest text that reads back as the same double,
// always with a decimal point.
QString epochSecondsText(const QDateTime& date)
{
    const double seconds = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
    std::array<char, 64> buffer{};
    // Fixed notation rules out an exponent. The result is not null-terminated, so its length comes
    // from the returned pointer.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // 1500 ms already reads "1.5", but 2000 ms gives a bare "2" and becomes "2.0".
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Without a policy nothing expires. Retention is judged by the import date, as it is when retrieve
// admits candidates.
bool isRetained(const ReferenceDocument& document, const QDateTime& now,
                const std::optional<LibraryRetentionPolicy>& retention)
{
    return !retention || !retention->isExpired(document.importedAt, now);
}

} // namespace

QString SmartContextEngine::sourceDigest(const ReferenceDocument& document)
{
    // Each field carries its length in UTF-16 units, so no text a field may
    // hold can make two different documents read alike.
    const auto field = [](const QString& value) { return QString::number(value.size()) + u':' + value; };
    // With the length in front, "ab" and "c" read "2:ab1:c" while "a" and "bc" read "1:a2:bc";
    // plain joining would make both "abc".
    QStringList accounts;
    if (document.allowedAccountIDs)
        accounts = QStringList(document.allowedAccountIDs->begin(), document.allowedAccountIDs->end());
    // Sorting keeps the digest independent of the order in which the accounts are stored.
    accounts.sort();
    QString accountList;
    for (const QString& account : accounts)
        accountList += field(account);
    // Adding, dropping or reordering a field changes the digest of each document, and evidence
    // recorded earlier would then no longer count as current. The account list is wrapped as a
    // field of its own, so its end is marked too. An unset sharing flag is hashed like false.
    const QString digested = field(json::uuidText(document.id)) + field(document.name) + field(document.text)
                             + field(epochSecondsText(document.importedAt)) + field(flag(document.usedOCR))
                             + field(document.captureKind ? rawValue(*document.captureKind) : QString())
                             + field(flag(document.sharedAcrossAccounts == true)) + field(accountList);
    return crypto::sha256Hex(digested);
}

// The label and date must fill a line of their own; a date in running text is ignored. The named
// day still counts in full: a line for the 5th gives midnight UTC at the start of the 6th. With
// several such lines the earliest end wins, and with none the result is empty.
std::optional<QDateTime> SmartContextEngine::validUntil(const QString& text)
{
    static const FixedPattern validityLine(
        uR"((?im)^\s*(?:valid until|effective until|expires|gultig bis|gültig bis)\s*:\s*(\d{4}-\d{2}-\d{2})\s*$)"_s);
    constexpr qint64 oneDay = 86'400;
    std::optional<QDateTime> earliest;
    for (const RegexMatch& match : validityLine.allMatches(text)) {
        const QDate date = QDate::fromString(match.captured(text, 1), QStringLiteral("yyyy-MM-dd"));
        // The pattern checks only the digits, so a month 13 gets this far and is skipped here.
        if (!date.isValid())
            continue;
        const QDateTime end = QDateTime(date, QTime(0, 0), QTimeZone::utc()).addSecs(oneDay);
        if (!earliest || end < *earliest)
            earliest = end;
    }
    return earliest;
}

std::optional<SmartReplyContext::Evidence> SmartContextEngine::evidence(const Match& match,
                                                                        const QList<ReplyContextPlan::Source>& sources,
                                                                        const QList<ReferenceDocument>& documents)
{
    const ReferenceDocument& document = match.document;
    // The excerpt comes from the plan's source, so a document the plan did not use cannot become
    // evidence.
    const auto source = std::ranges::find(sources, document.id, &ReplyContextPlan::Source::id);
    if (source == sources.end())
        return std::nullopt;
    // The match may hold a narrowed text, while evidenceIsCurrent hashes the document as the
    // library has it. Hashing the narrowed text would make such a record look outdated at once, so
    // the match's own document is only the fallback.
    const auto offered = std::ranges::find(documents, document.id, &ReferenceDocument::id);
    using Evidence = SmartReplyContext::Evidence;
    return Evidence{document.id,
                    document.isCapture() ? Evidence::savedCaptureKind : Evidence::libraryDocumentKind,
                    document.importedAt,
                    validUntil(document.text),
                    document.allowedAccountIDs.value_or(TextSet()),
                    document.isCapture() || document.sharedAcrossAccounts == true,
                    match.ids,
                    match.score,
                    match.signals,
                    sourceDigest(offered != documents.end() ? *offered : document),
                    source->context.text};
}

bool SmartContextEngine::evidenceIsCurrent(const QList<SmartReplyContext::Evidence>& evidence,
                                           const QList<ReferenceDocument>& documents, const QString& accountID,
                                           const QDateTime& now,
                                           const std::optional<LibraryRetentionPolicy>& retention, bool /*automatic*/)
{
    // One failing record makes the whole list outdated, while an empty list counts as current.
    return std::ranges::all_of(evidence, [&](const SmartReplyContext::Evidence& record) {
        const auto document = std::ranges::find(documents, record.id, &ReferenceDocument::id);
        // The end test must come first, as the later ones dereference the iterator. Hashing the
        // full text comes last, so a document that is gone, unavailable or expired costs no
        // digest. Any change to a hashed field, even just the name, fails the final comparison.
        return document != documents.end() && document->isAvailable(accountID)
               && isRetained(*document, now, retention) && (!record.validUntil || *record.validUntil > now)
               && sourceDigest(*document) == record.sourceDigest;
    });
}

} // namespace scrivla
