#pragma once
// Ranks saved documents and screen captures for one reply: `retrieve` filters
// the offered documents by account, retention and selection, narrows captures
// and bulk records to what concerns the reply, scores and keeps the best, cuts
// them into a plan and reports evidence and issues. Features and facts of each
// document are cached while the document is unchanged; the caches hold only
// the last request's candidates. One engine must not retrieve twice at once.
//
// The text analysis
// under that ranking (terms, concepts, identifiers, order numbers, names,
// vectors), the ordering and removal of matches, the cut of a multi-order text
// and the conflicting field labels are static operations: pure, any thread.
//
// Word matching folds with fixed rules (text::folded), so results never
// depend on the user's language settings; identifiers and order numbers are
// lower case.

#include "ReplyContextPreparer.h"
#include "SmartReplyContext.h"
#include "TextSet.h"

#include "ScrivlaCore/Library/CapturedReference.h"
#include "ScrivlaCore/Library/LibraryRetentionPolicy.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Support/Task.h"

#include "Platform/Language/NameTagger.h"
#include "Platform/Language/WordEmbedding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace scrivla {

class Regex;

class SmartContextEngine {
public:
    // One saved document as indexed for comparison; reused while `document`
    // is unchanged.
    struct Features {
        ReferenceDocument document; // as indexed, after any narrowing
        TextSet terms;              // of the name, a line feed and the text
        TextSet concepts;
        TextSet identifiers;
        TextSet orderIDs;
        std::optional<QDateTime> validUntil;
        std::optional<std::vector<double>> vector;
        // Equal for texts that differ only in shipment headings; absent until
        // first needed.
        std::optional<QString> duplicateKey;

        bool operator==(const Features&) const = default;
    };

    // Facts kept about one saved document; reused while `document` is
    // unchanged.
    struct SourceMetadata {
        ReferenceDocument document;
        TextSet orders;
        // Absent until first decided.
        std::optional<bool> structuredShipment;
        // A capture's or shipment table's text with its shipment data written
        // out as blocks; absent until first needed, and none inside when no
        // single parcel can be chosen.
        std::optional<std::optional<QString>> structuredText;
        // The last narrowing of that text: for which mail, and the text kept,
        // or none when no single block could be chosen.
        struct Narrowing {
            CapturedReference::MailIdentity mail;
            std::optional<QString> text;
            TextSet orders; // of the text kept
            // The last cut of a kept capture that names several orders: for
            // which wanted numbers, and the one order's section with its
            // numbers, or none.
            std::optional<std::pair<TextSet, std::optional<std::pair<QString, TextSet>>>> section;

            bool operator==(const Narrowing&) const = default;
        };
        std::optional<Narrowing> narrowing;

        bool operator==(const SourceMetadata&) const = default;
    };

    // One saved document judged relevant to a request.
    struct Match {
        ReferenceDocument document; // possibly narrowed to what concerns the request
        TextSet ids;                // request identifiers the document also carries
        double score = 0;
        int identity = 0; // how firmly it is tied to the correspondent or order
        QList<QString> signals;

        bool operator==(const Match&) const = default;
    };

    // The caches' order of ids, `idOrder`: cheaper than QUuid's own, which
    // works out the variant of both ids at every comparison.
    struct IdLess {
        bool operator()(const QUuid& a, const QUuid& b) const { return idOrder(a, b); }
    };
    using IdSet = std::set<QUuid, IdLess>;

    // How firmly a transaction record's text is tied to the mail, as
    // CapturedReference::identityScore scores it; `timedOut` is set (never
    // reset) when a search behind the score ran out of time.
    class IdentityScoring {
    public:
        virtual ~IdentityScoring() = default;
        virtual int score(const QString& text, const CapturedReference::MailIdentity& mail, bool* timedOut) const = 0;
    };
    // CapturedReference::identityScore itself.
    static const IdentityScoring& standardIdentityScoring();

    // Empty caches with the host's English word embedding and name tagger,
    // which outlive the engine; either may be none. `identity`, when given,
    // outlives the engine and scores in place of the standard scoring.
    SmartContextEngine(const platform::WordEmbedding* embedding, const platform::NameTagger* tagger,
                       const IdentityScoring* identity = nullptr);

    // The documents of `request` that may back the reply, narrowed, ranked and
    // cut into a plan, with evidence and issues. Throws CancellationError when
    // `token` is cancelled before the analysis or before a candidate, and in
    // manual mode the CaptureContextError of narrowing a chosen capture. Cache
    // entries written before a throw stay.
    SmartReplyContext retrieve(const ReplyContextPreparer::Request& request, const CancellationToken& token);

    const std::map<QUuid, Features, IdLess>& index() const { return m_index; }
    const std::map<QUuid, SourceMetadata, IdLess>& metadata() const { return m_metadata; }
    const platform::WordEmbedding* embedding() const { return m_embedding; }
    // Keeps only the entries of the given documents in both caches.
    void pruneCaches(const IdSet& keeping);

    // Lower-case hexadecimal SHA-256 over the fields that make the saved text
    // what it is, each as its length, ":" and its text; the original file
    // name and automatic use are left out.
    static QString sourceDigest(const ReferenceDocument& document);
    // The start of the day after the earliest "valid until: yyyy-MM-dd" line
    // (or "effective until", "expires", "gültig bis"), in UTC; none without
    // a readable one.
    static std::optional<QDateTime> validUntil(const QString& text);
    // The evidence of one match whose document has a plan source; `documents`
    // are the request's, for the digest of the document as offered.
    static std::optional<SmartReplyContext::Evidence> evidence(const Match& match,
                                                               const QList<ReplyContextPlan::Source>& sources,
                                                               const QList<ReferenceDocument>& documents);
    // Whether stored evidence still holds: each record's document is offered,
    // in scope for the account, not expired, still valid and unchanged.
    // `automatic` does not change the answer.
    static bool evidenceIsCurrent(const QList<SmartReplyContext::Evidence>& evidence,
                                  const QList<ReferenceDocument>& documents, const QString& accountID,
                                  const QDateTime& now, const std::optional<LibraryRetentionPolicy>& retention,
                                  bool automatic);

    // The 61 English words that are never terms.
    static const TextSet& stopWords();
    // Twelve topic concepts with their folded trigger words, in table order.
    static const std::vector<std::pair<QString, TextSet>>& conceptLexicon();
    // None when the pattern could not be compiled.
    static const Regex* orderNumberPattern();
    static const QString& transactionCuePattern();

    // The folded (case and diacritics) alphanumeric words of at least two
    // characters that are not stop words.
    static TextSet terms(const QString& text);
    // The same words with another list of stop words.
    static TextSet foldedWords(const QString& text, const TextSet& stopWords);
    static TextSet concepts(const TextSet& terms);
    // Order, invoice and tracking style tokens holding a digit, lower case.
    static TextSet identifiers(const QString& text);
    // The numbers after an order or invoice word, lower case.
    static TextSet orderIDs(const QString& text);
    // Person, organisation and place names among the first 6,000 characters,
    // as written; at most 32. None without a tagger.
    static TextSet entities(const QString& text, const platform::NameTagger* tagger);
    // The sum of the word vectors of the first 192 terms in scalar order;
    // none without an embedding or with fewer than two known words.
    static std::optional<std::vector<double>> vector(const TextSet& terms, const platform::WordEmbedding* embedding);
    // Cosine similarity; 0 when either is none or their lengths differ.
    static double similarity(const std::optional<std::vector<double>>& a, const std::optional<std::vector<double>>& b);

    // Strict orderings; ties fall to the ascending upper-case id text.
    static bool relevanceOrder(const Match& a, const Match& b); // higher score first
    static bool recencyOrder(const Match& a, const Match& b);   // later import first
    static bool idOrder(const QUuid& a, const QUuid& b);

    // Removes captures of a transaction kind (or technical and general ones
    // whose text names a transaction) tied less firmly than `threshold`.
    static void removeWeakCaptureMatches(QList<Match>& matches, int threshold);
    static void removeMatches(QList<Match>& matches, const std::set<QUuid>& ids);

    // Issues are ordered by this rank of their kind: conflict, ambiguous,
    // missing, historical.
    static int issueRank(SmartReplyContext::Issue::Kind kind);
    // A stable sort by rank.
    static QList<SmartReplyContext::Issue> sortedIssues(QList<SmartReplyContext::Issue> issues);
    // The conflict and ambiguous issues, in their order.
    static QList<SmartReplyContext::Issue> reportableIssues(const QList<SmartReplyContext::Issue>& issues);

    // The one order record of a list of orders that belongs to a wanted order
    // number (lower case), trimmed; none when there is not exactly one.
    static std::optional<QString> orderSection(const QString& text, const TextSet& wanted);

    // Labels of compared fields whose values differ between the documents
    // (and within one), unless both sides name order numbers and none is
    // shared; sorted, each once.
    static const TextSet& comparableFieldLabels();
    static QList<QString> conflictingFieldLabels(const QList<ReferenceDocument>& documents);

private:
    std::map<QUuid, Features, IdLess> m_index;
    std::map<QUuid, SourceMetadata, IdLess> m_metadata;
    // Whole-word searches of the last request's identifiers.
    std::map<QString, std::shared_ptr<const Regex>> m_identifierPatterns;
    const platform::WordEmbedding* m_embedding = nullptr;
    const platform::NameTagger* m_tagger = nullptr;
    const IdentityScoring* m_identity = nullptr;
};

} // namespace scrivla
