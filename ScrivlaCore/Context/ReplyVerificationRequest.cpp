#include "ReplyVerificationEngine.h"

#include "ScrivlaCore/Model/QuickReplyAction.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

using E = ReplyVerificationEngine;
using Kind = E::Source::Kind;

// A capture taken a little after the check's moment still counts.
constexpr double captureClockSlack = 60;
constexpr qint64 captureLifetime = 86'400;

E::Source plainSource(const QString& id, const QString& name, const QString& text, Kind kind)
{
    return {id, name, text, kind, std::nullopt, std::nullopt, {}, false};
}

// The time the user confirmed by choosing the confirm answer to a meeting
// proposal; none when the proposal names two different days.
std::optional<E::Source> confirmedMeeting(const DraftInput& input)
{
    static const FixedPattern meetingWord(
        uR"((?i)\b(?:meeting|meet|appointment|catch up|termin|besprechung|rendez-vous)\b)"_s);
    static const FixedPattern timeExpression(
        uR"(\b(?:\d{4}-\d{2}-\d{2}|\d{1,2}[./]\d{1,2}[./]\d{2,4}|\d{1,2}:\d{2}|monday|tuesday|wednesday|thursday|friday|saturday|sunday|montag|dienstag|mittwoch|donnerstag|freitag|samstag|sonntag)\b)"_s,
        Regex::caseInsensitive);
    if (!input.directions().contains(instruction(QuickReplyIntent::confirm)) || !meetingWord.foundIn(input.message()))
        return std::nullopt;
    const QString folded = text::trimmed(text::folded(input.message(), true, true));
    const QStringList times = E::matchedTexts(timeExpression, folded);
    if (times.isEmpty())
        return std::nullopt;
    TextSet days;
    for (const QString& time : times)
        if (std::ranges::none_of(time, [](QChar c) { return c.isDigit(); }))
            days.insert(time);
    if (days.size() > 1)
        return std::nullopt;
    return plainSource(u"schedule-consent"_s, u"Your confirmation of the proposed time"_s,
                       u"The meeting is confirmed on "_s + times.join(u' ') + u'.', Kind::instructions);
}

// The capture time as a date; none when it cannot be compared with one.
std::optional<QDateTime> captureTime(double secondsSince1970)
{
    const double milliseconds = std::round(secondsSince1970 * 1000);
    constexpr double limit = 9.0e15; // well inside QDateTime's range
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), QTimeZone::utc());
}

} // namespace

E::Request E::Request::fromInput(const DraftInput& input, const std::optional<SmartReplyContext>& context,
                                 const QString& accountID, const QDateTime& now)
{
    QList<Source> sources{plainSource(u"conversation"_s, u"Email & conversation"_s, input.message(), Kind::conversation)};

    // Not trimmed: spaces alone are still the user's words.
    QString instructions = ReplyContextPlan::retrievalDirections(input.directions());
    instructions.remove(QuickReplyAction::savedInstructionPrefix());
    if (!instructions.isEmpty())
        sources.append(plainSource(u"instructions"_s, u"Your instructions"_s, instructions, Kind::instructions));

    if (std::optional<Source> meeting = confirmedMeeting(input))
        sources.append(std::move(*meeting));

    if (context) {
        for (const ReplyContextPlan::Source& planSource : context->plan.sources) {
            const auto evidence
                = std::ranges::find(context->evidence, planSource.id, &SmartReplyContext::Evidence::id);
            if (evidence == context->evidence.end())
                continue;
            const QString& sentText = planSource.context.text;
            if (std::ranges::none_of(input.documents(),
                                     [&sentText](const DocumentContext& document) { return document.text.contains(sentText); }))
                continue;
            sources.append({json::uuidText(planSource.id), planSource.name, sentText,
                            evidence->kind.contains(u"capture"_s, Qt::CaseInsensitive) ? Kind::capture : Kind::document,
                            evidence->savedAt, evidence->validUntil, evidence->accountIDs, evidence->shared});
        }
    }

    const double latestCapture = static_cast<double>(now.toMSecsSinceEpoch()) / 1000 + captureClockSlack;
    for (const CapturedReplyContext& capture : input.capturedContext()) {
        if (!capture.verified || !(capture.capturedAt <= latestCapture))
            continue;
        const std::optional<QDateTime> savedAt = captureTime(capture.capturedAt);
        if (!savedAt)
            continue;
        sources.append({json::uuidText(capture.id), u"Saved capture"_s, capture.text, Kind::capture, savedAt,
                        savedAt->addSecs(captureLifetime), {}, true});
    }

    QList<QString> warnings;
    if (context)
        for (const SmartReplyContext::Issue& issue : SmartContextEngine::reportableIssues(context->issues))
            warnings.append(issue.detail);

    return {std::move(sources), accountID, std::move(warnings), orderIdentifiers(input.message()), now};
}

} // namespace scrivla
