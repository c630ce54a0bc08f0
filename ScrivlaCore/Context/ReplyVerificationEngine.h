#pragma once
// Checks drafted replies claim by claim against their sources. Sentences of
// replies and sources are reduced to facts: normalised records of what a
// sentence states, with which values, about which order numbers, and whether
// negatively, riskily or of the future. The rules understand English, German
// and French and work on folded text.
//
// Every operation is static and pure and may run on any thread at once.
// Lengths and limits here count characters (grapheme clusters).

#include "ReplyVerificationReport.h"
#include "SmartContextEngine.h"

#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"

#include "Platform/Language/LanguageRecognizer.h"
#include "Platform/Language/SentenceTokenizer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla {

class FixedPattern;

class ReplyVerificationEngine {
public:
    struct Fact {
        QString category;
        QString predicate;
        TextSet values;
        TextSet identifiers; // lower case
        TextSet terms;
        bool negative = false;
        bool highRisk = false;
        bool prospective = false;

        bool operator==(const Fact&) const = default;
    };

    // Evidence a reply is checked against.
    struct Source {
        enum class Kind { conversation, instructions, document, capture };

        QString id;
        QString name;
        QString text;
        Kind kind = Kind::conversation;
        std::optional<QDateTime> savedAt;
        std::optional<QDateTime> expiresAt; // no longer usable from this moment on
        TextSet accountIDs;
        bool shared = false;

        bool operator==(const Source&) const = default;
    };

    struct Request {
        QList<Source> sources; // only the leading ones are considered
        QString accountID;
        QList<QString> warnings;
        TextSet focusIdentifiers; // order and invoice numbers of the message
        QDateTime now;

        // The evidence of one generation request: the message, the user's own
        // instruction, a meeting time the user confirmed, the saved sources
        // that were really sent, and the verified captures bound to the reply;
        // with the smart context's conflict and ambiguity warnings.
        static Request fromInput(const DraftInput& input, const std::optional<SmartReplyContext>& context,
                                 const QString& accountID, const QDateTime& now);
    };

    // One checkable sentence of a source with its facts.
    struct Assertion {
        QString text;
        Source source;
        QList<Fact> facts;

        bool operator==(const Assertion&) const = default;
    };

    // The host's language tools the rules read sentences and languages with.
    struct Language {
        const platform::SentenceTokenizer& tokenizer;
        const platform::LanguageRecognizer& recognizer;
    };

    struct Result {
        DraftSuggestion suggestion; // the text as returned, corrected or not
        ReplyVerificationReport report;
    };

    // Checks suggestions claim by claim. With `correctNewOutput`, sentences
    // that claim an unsupported completed business action are taken out.
    static Result check(const DraftSuggestion& suggestion, const Request& request, bool correctNewOutput,
                        const Language& language);
    static QList<Result> check(const QList<DraftSuggestion>& suggestions, const Request& request, bool correctNewOutput,
                               const Language& language);
    // The assertions of the sources, and whether a search on the sources ran
    // out of time: a check against them then cannot count as complete.
    struct Evidence {
        QList<Assertion> assertions;
        bool searchTimedOut = false;
    };
    static Result verify(const DraftSuggestion& suggestion, const Request& request, const Evidence& evidence,
                         bool correctNewOutput, const Language& language);

    // Assertions of the first 16 usable sources, in order.
    static Evidence evidence(const Request& request, const Language& language);
    static QList<Assertion> assertions(const Request& request, const Language& language);
    static bool isUsable(const Source& source, const Request& request);
    static QList<Assertion> assertions(const Source& source, const Request& request, const Language& language);

    // Text operations.

    // Every whole match, in order, of a case-insensitive pattern; [] when the
    // pattern does not compile.
    static QStringList matchedTexts(const QString& pattern, const QString& text);
    static QStringList matchedTexts(const FixedPattern& pattern, const QString& text);
    // Order and invoice numbers named in a text, folded.
    static TextSet orderIdentifiers(const QString& text);
    // Folded, trimmed, and number words before a unit written as digits.
    static QString normalizedClause(const QString& text);
    // The letter-and-digit words of at least two characters.
    static TextSet factTerms(const QString& text);
    // One amount, measure or number in canonical form: "eur1234.5", "2year",
    // "16gb", "10:30".
    static QString canonicalValue(const QString& text);
    static TextSet numericValues(const QString& text);
    // One date text of a folded clause: "2025-05-03", "tomorrow", or as
    // written.
    static QString canonicalDate(const QString& text);

    // Facts.

    // The trimmed sentences of a text, line by line; at most 300.
    static QStringList sentences(const QString& text, const platform::SentenceTokenizer& tokenizer);
    struct SentenceRange {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // Where those sentences stand in the text, without the limit.
    static QList<SentenceRange> sentenceRanges(const QString& text, const platform::SentenceTokenizer& tokenizer);
    static bool isCheckableStatement(const QString& sentence, bool fromInstructions);
    static QList<Fact> facts(const QString& sentence, const platform::LanguageRecognizer& recognizer);
    static QList<Fact> clauseFacts(const QString& clause, const platform::LanguageRecognizer& recognizer);
    // "business", "correspondent" or "unspecified".
    static QString speaker(const QString& text);
    // A text of at least 81 characters whose dominant language is neither
    // English, German nor French.
    static bool isOutsideLanguageCoverage(const QString& text, const platform::LanguageRecognizer& recognizer);

    // Words that say nothing about a product.
    static const TextSet& factStopWords();
};

} // namespace scrivla
