/*
 * Decides by pattern matching alone whether the user's instruction asks for a tracking number that
 * no text at hand supplies. The instruction is tested first; only when it speaks of tracking,
 * holds a verb of adding and has no refusing word are the message, the instruction and the
 * document texts joined and searched.
 */
#include "TrackingReplyEvidence.h"

#include "ReplyContextPlan.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

struct Patterns {
    FixedPattern trackingWord{u"tracking|sendungsnummer|sendungsverfolgung|suivi|sledov|parcel number|shipment number"_s,
                              Regex::caseInsensitive};
    FixedPattern addingVerb{
        uR"(\b(?:add|include|give|put|send|insert|share|provide|attach|ergänz\w*|mitteil\w*|sende\w*|hinzufüg\w*|ajout\w*)\b)"_s,
        Regex::caseInsensitive};
    FixedPattern refusal{uR"(\b(?:not|don't|do not|without|nicht|kein\w*|ask|request|demande\w*|frage\w*)\b)"_s,
                         Regex::caseInsensitive};
    FixedPattern labelledLine{
        uR"((?m)^\s*(?:Tracking|Sendungsnummer|Parcel number|Shipment number)\s*:\s*[^\n]*\d[^\n]*$)"_s,
        Regex::caseInsensitive};
    // Accepts two letters, nine digits and two letters; 1Z with 16 letters or digits; or 10 to 30
    // digits with at most one space, tab or hyphen between neighbours. "123 456 789" has nine
    // digits and fails.
    FixedPattern trackingNumber{
        uR"(\b(?:[A-Z]{2}\d{9}[A-Z]{2}|1Z[A-Z0-9]{16})\b|(?<![\p{L}\d])(?:\d[ \t-]?){9,29}\d(?![\p{L}\d]))"_s,
        Regex::caseInsensitive};
};

const Patterns& patterns()
{
    static const Patterns compiled;
    return compiled;
}

} // namespace

bool TrackingReplyEvidence::missingForInstruction(const QString& message, const QString& directions,
                                                  const QList<DocumentContext>& documents, bool isComposeDraft)
{
    const Patterns& p = patterns();
    const QString instruction = ReplyContextPlan::retrievalDirections(directions);
    if (!p.trackingWord.foundIn(instruction) || !p.addingVerb.foundIn(instruction) || p.refusal.foundIn(instruction))
        return false;
    QStringList texts;
    for (const DocumentContext& document : documents)
        texts.append(document.text);
    const QString evidence
        = ReplyLanguage::sample(message, isComposeDraft) + u'\n' + instruction + u'\n' + texts.join(u'\n');
    // One digit after the label is enough, so "Tracking: A7" counts although the number pattern
    // below would miss it.
    if (p.labelledLine.foundIn(evidence))
        return false;
    return !p.trackingNumber.foundIn(evidence);
}

} // namespace scrivla
