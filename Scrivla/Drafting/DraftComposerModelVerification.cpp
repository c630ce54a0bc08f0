/*
 * Builds the input that a draft request is made from and keeps the verification reports for reply
 * texts. makeDraftInput() is the shared yardstick: reports are stored with the input they were
 * checked against and are found again only while a fresh input equals it. Reports are keyed by
 * text digest, so a caller asks with the reply text itself. An edited reply gets its own check
 * through recheckEditedReply(), which adds to the stored reports instead of replacing them.
 */
#include "DraftComposerModel.h"

#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

// Reply texts whose digests are kept: the panel asks about the same few.
constexpr std::size_t keptDigests = 16;

} // namespace

// --- The generation request --------------------------------------------------------------

QString DraftComposerModel::preferenceDirections(const QString& instructions) const
{
    return ReplyPreferences::directions(instructions, m_tone, m_length, m_automaticStyle);
}

qsizetype DraftComposerModel::directionsLimit() const
{
    return ReplyPreferences::directionsLimit(m_tone, m_length, m_automaticStyle);
}

// The built input is cached and handed back with no test of its age, so code that changes anything
// read here must also empty m_draftInputCache. Otherwise the comparisons that detect stale results
// would see no change.
DraftInput DraftComposerModel::makeDraftInput() const
{
    if (m_draftInputCache)
        return *m_draftInputCache;
    // Examples of past writing go in only if a learning source exists, sharing is on, and style
    // use is on both in this session and in the source. The language from the personalization is
    // passed regardless.
    const bool examples = m_learning && m_learning->shareExamples() && m_applyStyle && m_learning->useStyle();
    // The request always asks for an alternative, whatever the session's
    // switch says.
    DraftInput input(m_message, preferenceDirections(m_directions), m_contextPlan.documents(), m_format,
                     activeWritingStyle(), m_moreCare ? DraftEffort::careful : DraftEffort::standard, true, {},
                     examples ? m_personalization.examples : QList<AuthorizedWritingExample>(),
                     m_personalization.language, false, std::nullopt);
    m_draftInputCache = input;
    return input;
}

// --- Verification reports ----------------------------------------------------------------

QString DraftComposerModel::digest(const QString& text) const
{
    if (const auto found = m_digests.find(text); found != m_digests.end())
        return found->second;
    // The cache is emptied whole rather than by age: with 16 texts kept, a new one clears them and
    // is then the only entry.
    if (m_digests.size() >= keptDigests)
        m_digests.clear();
    return m_digests.emplace(text, InboxPreDraftPolicy::digest(text)).first->second;
}

// Checks on the calling thread and replaces the earlier reports, unlike the research path, which
// checks on a pool thread first.
void DraftComposerModel::verifySuggestions(const QList<DraftSuggestion>& suggestions)
{
    const DraftInput input = makeDraftInput();
    const auto request = ReplyVerificationEngine::Request::fromInput(input, m_smartContext, scopeAccountID(),
                                                                     m_clock.now());
    storeVerification(ReplyVerificationEngine::check(suggestions, request, false, language()), request, input);
}

void DraftComposerModel::storeVerification(const QList<ReplyVerificationEngine::Result>& results,
                                           const ReplyVerificationEngine::Request& request, const DraftInput& input)
{
    // Request and input are set before the reports are published, so a lookup made in response
    // compares against the matching input.
    m_verificationRequest = request;
    m_verificationInput = input;
    std::map<QString, ReplyVerificationReport> reports;
    for (const ReplyVerificationEngine::Result& result : results)
        reports.emplace(result.report.textDigest, result.report); // the first of equal digests stays
    publish(m_verificationReports, std::move(reports));
}

// Returns nothing rather than an outdated report: the context must be current, the input unchanged
// and the report young enough.
std::optional<ReplyVerificationReport> DraftComposerModel::verificationReport(const QString& text) const
{
    if (m_verificationReports.empty() || !m_verificationInput || !contextIsCurrent())
        return std::nullopt;
    if (*m_verificationInput != makeDraftInput())
        return std::nullopt;
    const auto found = m_verificationReports.find(digest(text));
    if (found == m_verificationReports.end())
        return std::nullopt;
    const qint64 age = found->second.checkedAt.msecsTo(m_clock.now());
    // A negative age means the clock was set back, and the report is refused. The limit itself is
    // excluded: with a lifetime of 60 seconds, 59999 ms passes and 60000 ms does not.
    if (age < 0 || age >= reportLifetimeSeconds * 1000)
        return std::nullopt;
    return found->second;
}

// A missing or expired report counts as not ready.
bool DraftComposerModel::isVerifiedReady(const QString& text) const
{
    const auto report = verificationReport(text);
    return report && report->state() == ReplyVerificationReport::State::ready;
}

ReplyVerificationReport DraftComposerModel::recheckEditedReply(const QString& text)
{
    const QDateTime now = m_clock.now();
    // Starts from a request that carries only the time. The stored request replaces it if it still
    // describes the current draft, with its time moved to now.
    ReplyVerificationEngine::Request request{{}, {}, {}, {}, now};
    if (m_verificationRequest && m_verificationInput && contextIsCurrent() &&
        *m_verificationInput == makeDraftInput()) {
        request = *m_verificationRequest;
        request.now = now;
    }
    // A report that is still valid for exactly this text saves a second check.
    if (auto stored = verificationReport(text))
        return *stored;
    const ReplyVerificationEngine::Result result =
        ReplyVerificationEngine::check(DraftSuggestion{u"Edited"_s, text}, request, false, language());
    std::map<QString, ReplyVerificationReport> reports = m_verificationReports;
    // Here the newer report replaces one with the same digest, while reports for other texts are
    // kept.
    reports.insert_or_assign(result.report.textDigest, result.report);
    publish(m_verificationReports, std::move(reports));
    return result.report;
}

} // namespace scrivla
