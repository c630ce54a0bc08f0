/*
 * Classifies a request with fixed patterns and counts, then uses the result to order and trim the
 * suggestions. assess() tries its rules from the most to the least serious and stops at the first
 * that applies, so a request gets exactly one category. The topic is worked out separately and
 * never changes the review level. needsChoice() combines that level with a learned preference, and
 * presentedCandidates() relies on it to decide between the full list and a single suggestion.
 */
#include "ReplyChoiceAssessment.h"

#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"

#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Library/CapturedReference.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

using Review = ReplyChoiceAssessment::Review;

Regex keywords(const QString& pattern)
{
    return Regex(pattern, Regex::caseInsensitive);
}

QString topicOf(const QString& text)
{
    struct Rule {
        Regex pattern;
        QString topic;
    };
    // The order of the rules matters, because the first match wins: "refund for my order" gives
    // "orders", not "returns". The patterns have no word boundaries, so "bestell" also finds
    // "Bestellung".
    static const std::array<Rule, 4> rules = {{
        {keywords(u"tracking|shipment|parcel|order|sendung|bestell"_s), u"orders"_s},
        {keywords(u"refund|return|warranty|erstatt|garantie"_s), u"returns"_s},
        {keywords(u"meet|appointment|schedule|termin|besprech"_s), u"meetings"_s},
        {keywords(u"technical|firmware|voltage|compatib|specification|technisch"_s), u"technical"_s},
    }};
    for (const Rule& rule : rules)
        if (rule.pattern.contains(text))
            return rule.topic;
    return u"general"_s;
}

// Recognizes a quick answer by finding the full instruction text of one of three intents inside
// the directions. It therefore depends on that text being passed through unchanged.
bool isQuickAnswer(const QString& directions)
{
    for (const QuickReplyIntent intent : {QuickReplyIntent::confirm, QuickReplyIntent::decline, QuickReplyIntent::details})
        if (directions.contains(instruction(intent)))
            return true;
    return false;
}

// All four conditions must hold: no quick answer, no answer at the start of the user's own
// directions, and in the message both a request and a decision word. "Please cancel my booking"
// qualifies, but not once the directions begin with "yes".
bool asksForDecision(const QString& sample, const QString& own, const QString& directions)
{
    // Anchored to the start and ended at a word boundary, so "No, thanks" counts as an answer
    // while "Now" does not.
    static const Regex answered
        = keywords(u"^\\s*(?:yes|no|confirm|decline|approve|reject|accept|refund|ja|nein|bestätige|lehne)\\b"_s);
    static const Regex asking = keywords(u"[?？]|please|bitte"_s);
    static const Regex decision = keywords(
        u"\\b(?:approve|authorize|accept|agree|refund|cancel|commit|genehmig|zustimm|erstatten|stornieren)\\b"_s);
    return !isQuickAnswer(directions) && !answered.contains(own) && asking.contains(sample)
        && decision.contains(sample);
}

// The pieces before each question mark that hold some text.
qsizetype questionCount(const QString& sample)
{
    qsizetype count = 0;
    qsizetype pieceStart = 0;
    for (qsizetype index = 0; index < sample.size(); ++index) {
        const QChar c = sample[index];
        if (c != u'?' && c != u'？')
            continue;
        if (!text::isBlank(sample.mid(pieceStart, index - pieceStart)))
            ++count;
        pieceStart = index + 1;
    }
    return count;
}

} // namespace

QString rawValue(Review review)
{
    switch (review) {
    case Review::routine: return QStringLiteral("routine");
    case Review::learnable: return QStringLiteral("learnable");
    case Review::required: return QStringLiteral("required");
    }
    return {};
}

std::optional<Review> fromRawValue(std::type_identity<Review>, const QString& raw)
{
    return caseWithRawValue<Review>(raw);
}

ReplyChoiceAssessment ReplyChoiceAssessment::assess(const QString& message, const QString& directions,
                                                    bool isComposeDraft, bool conflictingSources,
                                                    qint64 sourceCount)
{
    static const Regex sensitive
        = keywords(u"liability|indemnif|contractual|diagnos|dosage|contraindication|investment advice|tax liability|"
                   u"Vertragsauslegung|Haftung|Wechselwirkung|Steuerpflicht"_s);

    const QString sample = ReplyLanguage::sample(message, isComposeDraft);
    const QString own = ReplyContextPlan::retrievalDirections(directions);
    // The topic looks at the message and the user's directions together, so a bare "send the
    // tracking" can set it. The line break keeps the two texts from joining into one word.
    const QString topic = topicOf(CapturedReference::matchingText(message, isComposeDraft) + u'\n' + own);

    if (conflictingSources)
        return {Review::required, QStringLiteral("The saved references disagree. Review the facts before using a reply."),
                QStringLiteral("conflict"), topic};
    // Only the message sample is searched here, so such a word in the user's directions alone does
    // not trigger the rule.
    if (sensitive.contains(sample))
        return {Review::required, QStringLiteral("This message needs a careful decision. Review the complete reply."),
                QStringLiteral("sensitive"), topic};
    if (asksForDecision(sample, own, directions))
        return {Review::required, QStringLiteral("Your decision is still needed. Choose the wording after reviewing it."),
                QStringLiteral("decision"), topic};

    const qsizetype questions = questionCount(sample);
    const qsizetype characters = text::graphemeCount(sample);
    // Four questions are enough by themselves. Three need at least 300 characters, and two suffice
    // when at least two documents are planned. Three questions in 299 characters with one document
    // pass on to the length check.
    if (questions > 3 || (questions == 3 && characters > 299) || (sourceCount >= 2 && questions >= 2))
        return {Review::learnable, QStringLiteral("This email has several points to address. Review the complete replies."),
                QStringLiteral("several-questions"), topic};
    if (characters >= 3'501)
        return {Review::learnable, QStringLiteral("This is a longer request. Review the complete replies."),
                QStringLiteral("long-request"), topic};
    return {Review::routine, QString(), QStringLiteral("routine"), topic};
}

QString ReplyChoiceAssessment::scope() const
{
    return topic + u':' + category;
}

// Required requests ask even when a preference has been learned, and routine ones never ask.
bool ReplyChoiceAssessment::needsChoice(const std::optional<ReplyChoicePreference>& preference,
                                        const QDateTime& now) const
{
    switch (review) {
    case Review::required: return true;
    case Review::routine: return false;
    // A preference that yields no variant at `now` counts the same as a missing one.
    case Review::learnable: return !preference || !preference->preferred(now);
    }
    // The named levels all return above; any other value falls on the cautious side and asks.
    return true;
}

QList<DraftSuggestion> ReplyChoiceAssessment::presentedCandidates(const QList<DraftSuggestion>& suggestions,
                                                                  const std::optional<ReplyChoicePreference>& preference,
                                                                  const QDateTime& now) const
{
    // The preference decides the order at every review level, so a routine request can show the
    // alternative alone. Without a current preference the natural label leads.
    const bool prefersAlternative = preference && preference->preferred(now) == ReplyVariant::alternative;
    const QString& preferredLabel = prefersAlternative ? DraftSuggestion::alternativeLabel : DraftSuggestion::naturalLabel;
    QList<DraftSuggestion> ordered = suggestions;
    // The stable form keeps the given order within both groups. If no suggestion carries the
    // preferred label, the list stays as it was and its first entry leads.
    std::ranges::stable_partition(ordered, [&](const DraftSuggestion& s) { return s.label == preferredLabel; });
    // The size check also covers an empty list, from which first(1) must not be taken.
    if (needsChoice(preference, now) || ordered.size() <= 1)
        return ordered;
    return ordered.first(1);
}

} // namespace scrivla
