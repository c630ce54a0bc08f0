/*
 * Maps the pre-draft enums to their raw strings and back, and gives the fixed English text shown
 * for some of them. The rawValue switches hold the spelling of each case. Disposition, reason and
 * outcome are read back by findRaw, which walks a private table and compares against rawValue, so
 * a new case there needs both a switch label and a table entry. Titles and explanations are
 * separate text and play no part in reading. Apart from the constant tables there is no state.
 */
#include "PreDraftVocabulary.h"

namespace scrivla {

namespace {

// The cases of the three vocabularies that list no cases publicly, in
// declaration order, for reading raw values.
constexpr std::array<PreDraftDisposition, 3> dispositions{PreDraftDisposition::generate, PreDraftDisposition::skip,
                                                          PreDraftDisposition::review};
// The table decides what can be read back: a reason left out here would still be written by
// rawValue but come back as nullopt. The size must grow with the list. Too small a size does not
// compile, while too large a one fills the rest with the zero value, which is `handled`, without a
// compile error.
constexpr std::array<PreDraftReason, 16> reasons{
    PreDraftReason::handled,           PreDraftReason::excluded,          PreDraftReason::noReplySender,
    PreDraftReason::mailingList,       PreDraftReason::automaticResponse, PreDraftReason::transaction,
    PreDraftReason::marketing,         PreDraftReason::acknowledgement,   PreDraftReason::explicitNoReply,
    PreDraftReason::directedRequest,   PreDraftReason::meaningfulQuestion, PreDraftReason::reportedProblem,
    PreDraftReason::semanticRequest,   PreDraftReason::uncertain,         PreDraftReason::incomplete,
    PreDraftReason::filteringDisabled};
// Kept in step with PreDraftOutcome by hand, under the same conditions as the table of reasons.
constexpr std::array<PreDraftOutcome, 11> outcomes{
    PreDraftOutcome::classified,    PreDraftOutcome::ready,         PreDraftOutcome::factualGaps,
    PreDraftOutcome::newerMessage,  PreDraftOutcome::answered,      PreDraftOutcome::sourceChanged,
    PreDraftOutcome::expired,       PreDraftOutcome::requestFailed, PreDraftOutcome::interrupted,
    PreDraftOutcome::queueBusy,     PreDraftOutcome::unavailable};

// Finds the case by producing the raw value of each candidate, so the strings are not repeated in
// a second table. The match is exact and case-sensitive: "skip" fails against "generate" and then
// hits PreDraftDisposition::skip, while "Skip" finds nothing. The search is linear, which is cheap
// for tables of at most 16 entries.
template <typename E, std::size_t N>
std::optional<E> findRaw(const std::array<E, N>& cases, const QString& raw)
{
    for (const E value : cases)
        if (rawValue(value) == raw)
            return value;
    // Unknown text ends here, and so does an empty string, since each listed case has a non-empty
    // raw value. The caller has to handle the missing value, as no default case is substituted.
    return std::nullopt;
}

} // namespace

QString rawValue(PreDraftCategory value)
{
    // There is no default label, so a compiler that checks enum switches can point out a case
    // added later but not handled here. The other switches follow the same form.
    switch (value) {
    case PreDraftCategory::requiresReply: return QStringLiteral("requiresReply");
    case PreDraftCategory::support: return QStringLiteral("support");
    case PreDraftCategory::scheduling: return QStringLiteral("scheduling");
    case PreDraftCategory::information: return QStringLiteral("information");
    case PreDraftCategory::complaint: return QStringLiteral("complaint");
    case PreDraftCategory::newsletter: return QStringLiteral("newsletter");
    case PreDraftCategory::automated: return QStringLiteral("automated");
    case PreDraftCategory::receipt: return QStringLiteral("receipt");
    case PreDraftCategory::noReply: return QStringLiteral("noReply");
    case PreDraftCategory::uncertain: return QStringLiteral("uncertain");
    }
    // Reached only when the value is none of the named cases, for instance after a cast from an
    // integer. The result is then a null QString, not an error.
    return {};
}

// findRaw compares against these strings, so changing one also changes what fromRawValue accepts:
// text holding the old spelling would then read as nullopt.
QString rawValue(PreDraftDisposition value)
{
    switch (value) {
    case PreDraftDisposition::generate: return QStringLiteral("generate");
    case PreDraftDisposition::skip: return QStringLiteral("skip");
    case PreDraftDisposition::review: return QStringLiteral("review");
    }
    return {};
}

// "uncertain" is also a raw value of PreDraftCategory. A raw string therefore does not tell which
// vocabulary it belongs to, and the reader has to know the type.
QString rawValue(PreDraftReason value)
{
    switch (value) {
    case PreDraftReason::handled: return QStringLiteral("handled");
    case PreDraftReason::excluded: return QStringLiteral("excluded");
    case PreDraftReason::noReplySender: return QStringLiteral("noReplySender");
    case PreDraftReason::mailingList: return QStringLiteral("mailingList");
    case PreDraftReason::automaticResponse: return QStringLiteral("automaticResponse");
    case PreDraftReason::transaction: return QStringLiteral("transaction");
    case PreDraftReason::marketing: return QStringLiteral("marketing");
    case PreDraftReason::acknowledgement: return QStringLiteral("acknowledgement");
    case PreDraftReason::explicitNoReply: return QStringLiteral("explicitNoReply");
    case PreDraftReason::directedRequest: return QStringLiteral("directedRequest");
    case PreDraftReason::meaningfulQuestion: return QStringLiteral("meaningfulQuestion");
    case PreDraftReason::reportedProblem: return QStringLiteral("reportedProblem");
    case PreDraftReason::semanticRequest: return QStringLiteral("semanticRequest");
    case PreDraftReason::uncertain: return QStringLiteral("uncertain");
    case PreDraftReason::incomplete: return QStringLiteral("incomplete");
    case PreDraftReason::filteringDisabled: return QStringLiteral("filteringDisabled");
    }
    return {};
}

// These are the identifiers, not the labels for users: needsInformation stays one word here, while
// title() gives "Needs information".
QString rawValue(PreDraftStatus value)
{
    switch (value) {
    case PreDraftStatus::queued: return QStringLiteral("queued");
    case PreDraftStatus::generating: return QStringLiteral("generating");
    case PreDraftStatus::ready: return QStringLiteral("ready");
    case PreDraftStatus::needsInformation: return QStringLiteral("needsInformation");
    case PreDraftStatus::outdated: return QStringLiteral("outdated");
    case PreDraftStatus::failed: return QStringLiteral("failed");
    case PreDraftStatus::skipped: return QStringLiteral("skipped");
    }
    return {};
}

// "ready" is shared with PreDraftStatus, where it names the state of a preparation and not how a
// step ended.
QString rawValue(PreDraftOutcome value)
{
    switch (value) {
    case PreDraftOutcome::classified: return QStringLiteral("classified");
    case PreDraftOutcome::ready: return QStringLiteral("ready");
    case PreDraftOutcome::factualGaps: return QStringLiteral("factualGaps");
    case PreDraftOutcome::newerMessage: return QStringLiteral("newerMessage");
    case PreDraftOutcome::answered: return QStringLiteral("answered");
    case PreDraftOutcome::sourceChanged: return QStringLiteral("sourceChanged");
    case PreDraftOutcome::expired: return QStringLiteral("expired");
    case PreDraftOutcome::requestFailed: return QStringLiteral("requestFailed");
    case PreDraftOutcome::interrupted: return QStringLiteral("interrupted");
    case PreDraftOutcome::queueBusy: return QStringLiteral("queueBusy");
    case PreDraftOutcome::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

// The unnamed first parameter carries only a type. Overloads can't differ by return type alone, so
// the tag is what selects the vocabulary: "uncertain" with the category tag gives
// PreDraftCategory::uncertain, with the reason tag PreDraftReason::uncertain.
std::optional<PreDraftCategory> fromRawValue(std::type_identity<PreDraftCategory>, const QString& raw)
{
    // Category and status have a public allCases overload in the header, so they need no private
    // table here.
    return caseWithRawValue<PreDraftCategory>(raw);
}
std::optional<PreDraftDisposition> fromRawValue(std::type_identity<PreDraftDisposition>, const QString& raw)
{
    return findRaw(dispositions, raw);
}
std::optional<PreDraftReason> fromRawValue(std::type_identity<PreDraftReason>, const QString& raw)
{
    return findRaw(reasons, raw);
}
std::optional<PreDraftStatus> fromRawValue(std::type_identity<PreDraftStatus>, const QString& raw)
{
    return caseWithRawValue<PreDraftStatus>(raw);
}
std::optional<PreDraftOutcome> fromRawValue(std::type_identity<PreDraftOutcome>, const QString& raw)
{
    return findRaw(outcomes, raw);
}

// The wording is free to differ from the raw value, and it does: requiresReply reads "Reply
// requested" and uncertain reads "Needs review". Titles must not be passed to fromRawValue, which
// expects the raw spelling.
QString title(PreDraftCategory value)
{
    switch (value) {
    case PreDraftCategory::requiresReply: return QStringLiteral("Reply requested");
    case PreDraftCategory::support: return QStringLiteral("Customer question");
    case PreDraftCategory::scheduling: return QStringLiteral("Scheduling request");
    case PreDraftCategory::information: return QStringLiteral("Information request");
    case PreDraftCategory::complaint: return QStringLiteral("Issue or complaint");
    case PreDraftCategory::newsletter: return QStringLiteral("Newsletter or marketing");
    case PreDraftCategory::automated: return QStringLiteral("Automated notification");
    case PreDraftCategory::receipt: return QStringLiteral("Transaction confirmation");
    case PreDraftCategory::noReply: return QStringLiteral("No reply needed");
    case PreDraftCategory::uncertain: return QStringLiteral("Needs review");
    }
    return {};
}

// Apart from its capital letter, a title matches the raw value, except for needsInformation, which
// is split into two words.
QString title(PreDraftStatus value)
{
    switch (value) {
    case PreDraftStatus::queued: return QStringLiteral("Queued");
    case PreDraftStatus::generating: return QStringLiteral("Generating");
    case PreDraftStatus::ready: return QStringLiteral("Ready");
    case PreDraftStatus::needsInformation: return QStringLiteral("Needs information");
    case PreDraftStatus::outdated: return QStringLiteral("Outdated");
    case PreDraftStatus::failed: return QStringLiteral("Failed");
    case PreDraftStatus::skipped: return QStringLiteral("Skipped");
    }
    return {};
}

// Tells the user why a message was classed as it was. Reasons have no title(), so this sentence is
// their only display text in this vocabulary.
QString explanation(PreDraftReason value)
{
    switch (value) {
    case PreDraftReason::handled: return QStringLiteral("Already handled or junk.");
    case PreDraftReason::excluded: return QStringLiteral("Excluded by your sender settings.");
    case PreDraftReason::noReplySender: return QStringLiteral("This address does not accept replies.");
    case PreDraftReason::mailingList: return QStringLiteral("Mailing-list headers identify a bulk message.");
    case PreDraftReason::automaticResponse: return QStringLiteral("An automated notification or response.");
    case PreDraftReason::transaction: return QStringLiteral("A transaction confirmation with no new request.");
    case PreDraftReason::marketing: return QStringLiteral("Promotional structure without a personal request.");
    case PreDraftReason::acknowledgement: return QStringLiteral("An acknowledgement with no further request.");
    case PreDraftReason::explicitNoReply: return QStringLiteral("The sender says no response is needed.");
    case PreDraftReason::directedRequest: return QStringLiteral("The sender asks you to take action.");
    case PreDraftReason::meaningfulQuestion:
        return QStringLiteral("The current message contains an actionable question.");
    case PreDraftReason::reportedProblem:
        return QStringLiteral("A correspondent reports a problem that needs attention.");
    case PreDraftReason::semanticRequest:
        return QStringLiteral("Local language signals indicate a conversational request.");
    case PreDraftReason::uncertain:
        return QStringLiteral("No useful response is clear from this message. Review it in Mail.");
    // Kept apart from `uncertain`: there the message was unclear, here its length prevented a
    // decision. Both texts send the user to Mail.
    case PreDraftReason::incomplete:
        return QStringLiteral("This message is too long to classify safely. Review the complete email in Mail.");
    case PreDraftReason::filteringDisabled: return QStringLiteral("Smart Filtering is off.");
    }
    return {};
}

// Tells how a step ended, with fixed text and nothing filled in. Figures in the sentences are
// plain words: "Two suggestions" and "24 hours" do not follow any constant, so they must be edited
// by hand if the behaviour they describe changes.
QString explanation(PreDraftOutcome value)
{
    switch (value) {
    case PreDraftOutcome::classified: return QStringLiteral("Classified on this computer.");
    case PreDraftOutcome::ready: return QStringLiteral("Two suggestions are ready for review.");
    case PreDraftOutcome::factualGaps: return QStringLiteral("Some facts need confirmation. Review before using.");
    case PreDraftOutcome::newerMessage: return QStringLiteral("A newer message arrived in this conversation.");
    case PreDraftOutcome::answered: return QStringLiteral("This message has already been handled in Mail.");
    case PreDraftOutcome::sourceChanged: return QStringLiteral("The email or writing context changed.");
    case PreDraftOutcome::expired: return QStringLiteral("Prepared suggestions are over 24 hours old.");
    case PreDraftOutcome::requestFailed:
        return QStringLiteral("Generating suggestions failed. Open the email in Mail to reply yourself.");
    // Unlike requestFailed, this text leaves the result open and asks for a look in Mail before
    // another try.
    case PreDraftOutcome::interrupted:
        return QStringLiteral(
            "Generation was interrupted. Review in Mail before trying again; its outcome may be unknown.");
    // Worded as a delay and not a failure, so the user is not asked to do anything.
    case PreDraftOutcome::queueBusy: return QStringLiteral("Another preparation is in progress. Will retry safely.");
    case PreDraftOutcome::unavailable: return QStringLiteral("Mail could not recheck this message.");
    }
    return {};
}

} // namespace scrivla
