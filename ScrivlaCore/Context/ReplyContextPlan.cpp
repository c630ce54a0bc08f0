#include "ReplyContextPlan.h"

#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Model/AutomaticReplyDrafting.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Support/Text.h"

#include <array>

namespace scrivla {

namespace {

const std::array<QString, 3>& preferenceLabels()
{
    static const std::array<QString, 3> labels = {QStringLiteral("Personal writing preference:"),
                                                  QStringLiteral("User tone preference:"),
                                                  QStringLiteral("Automatic tone and length:")};
    return labels;
}

} // namespace

QString ReplyContextPlan::retrievalDirections(const QString& directions)
{
    static const QString forThisReply = QStringLiteral("\n\nFor this reply: ");
    static const QString replyAbove = QStringLiteral(" Reply above");
    static const QString shortAnswerStart
        = QStringLiteral("Treat the user's short answer as drafting instructions, not as the finished message.");
    static const QString userAnswer = QStringLiteral("User's answer: ");
    static const QString composingSentence = QStringLiteral(" Reply above the existing signature and quoted conversation.");

    QString d = directions;
    for (const QString& label : preferenceLabels()) {
        if (!d.startsWith(label))
            continue;
        const qsizetype marker = d.indexOf(forThisReply);
        if (marker < 0)
            return {};
        d = d.mid(marker + forThisReply.size());
        break;
    }

    if (d == AutomaticReplyDrafting::directions)
        return {};
    if (d.startsWith(InboxPreDraftPolicy::directions()))
        return {};
    const QString& newEmailPrefix = NewEmailDraft::directionPrefix();
    if (d.startsWith(newEmailPrefix)) {
        // Counted in characters, as the prefix is.
        const qsizetype prefixCharacters = text::graphemeCount(newEmailPrefix);
        return d.mid(text::graphemePrefix(d, prefixCharacters).size());
    }
    for (const QuickReplyIntent intent : allCases<QuickReplyIntent>()) {
        const QString fixed = instruction(intent);
        if (d == fixed || d.startsWith(fixed + replyAbove))
            return {};
    }
    if (d.startsWith(shortAnswerStart)) {
        const qsizetype marker = d.indexOf(userAnswer);
        if (marker < 0)
            return d;
        const QString answer = d.mid(marker + userAnswer.size());
        const qsizetype end = answer.indexOf(composingSentence);
        return end < 0 ? answer : answer.left(end);
    }
    return d;
}

} // namespace scrivla
